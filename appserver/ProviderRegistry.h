#pragma once

#include "appserver/Provider.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>

namespace brenvik::appserver {

// How many providers the server keeps, and for how long.
struct ProviderLimits {
    // Providers one client may have.
    int perClient = 50000;
    // Providers of all clients together: a program makes as many clients as it likes.
    int inAll = 100000;
    // A provider unused this long is dropped.
    qint64 idleMs = 8LL * 3600 * 1000;
    // At a client's limit, its providers unused this long are dropped to make room.
    qint64 reclaimMs = 10LL * 60 * 1000;
};

// The dynamic providers of all clients, by name. A provider belongs to the client that made it and
// no other client reaches it. Clients never release a provider, so one unused for the idle time is
// dropped; a client at its limit loses those unused for the (shorter) reclaim time, and is refused a
// new one instead of losing one it uses now. A name carries a keyed tag of its client, so a dropped provider
// can be made anew for its owner (a queue left idle for a night is still in use) without keeping the dropped
// names. Every bound is kept through orders kept up at each use (all providers and each client's by their
// last use, the clients by how many they hold), so keeping it costs about what a creation costs, however
// many providers there are.
class ProviderRegistry {
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    explicit ProviderRegistry(ProviderLimits limits = {}, Clock clock = {});

    // A new, unprepared provider of the client; its name is a valid end of a component name and is
    // not reused, not even by a later run of the server. At the client's limit its providers unused
    // for the reclaim time make room; at the limit of all clients, the least used provider of the
    // client that holds the most, when that is not this client. Raises when there is no room.
    std::shared_ptr<Provider> create(const QString& client);
    // The client's provider of that name. Raises for a name the client has not (never made, made by
    // another client, or dropped).
    std::shared_ptr<Provider> use(const QString& name, const QString& client);
    // As use, but a provider this server made for the client and dropped for idleness is made anew,
    // unprepared, under its name (raising as create when the client has its limit).
    std::shared_ptr<Provider> useOrRemake(const QString& name, const QString& client);
    // Drops every provider unused for the idle time.
    void expire();
    // Drops every provider of the client.
    void dropAllOf(const QString& client);

    bool contains(const QString& name) const { return m_entries.contains(name); }
    int countOf(const QString& client) const;
    int count() const { return static_cast<int>(m_entries.size()); }

private:
    // Names, the least recently used first.
    using UseOrder = std::list<QString>;
    struct Entry {
        std::shared_ptr<Provider> provider;
        QString client;
        qint64 lastUsed = 0;
        UseOrder::iterator inAll;    // in m_byUse
        UseOrder::iterator ofClient; // in the client's order
    };

    std::shared_ptr<Provider> add(const QString& name, const QString& client);
    void makeRoomFor(const QString& client);
    void touch(Entry& entry);
    void drop(QString name);
    // Drops the providers at the front of the order unused for idleMs.
    void dropIdle(const UseOrder& order, qint64 idleMs);
    void recount(const QString& client, size_t before, size_t after);
    QString tag(const QString& client, quint64 number) const;
    bool issuedTo(const QString& name, const QString& client) const;

    ProviderLimits m_limits;
    Clock m_clock;
    QByteArray m_secret; // per run: names of an earlier run, or guessed ones, verify for no client
    quint64 m_counter = 0;
    QHash<QString, Entry> m_entries;
    UseOrder m_byUse;
    std::unordered_map<QString, UseOrder> m_byClient;     // a node map: its orders never move
    std::set<std::pair<size_t, QString>> m_clientsBySize; // (providers held, client)
};

} // namespace brenvik::appserver
