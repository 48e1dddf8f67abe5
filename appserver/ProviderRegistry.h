#pragma once

#include "appserver/Provider.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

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
// names.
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

    // The databases that some provider is prepared on: they stay open.
    QSet<const AppDatabase*> databasesInUse() const;

    bool contains(const QString& name) const { return m_entries.contains(name); }
    int countOf(const QString& client) const { return m_counts.value(client); }
    int count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry;
    std::shared_ptr<Provider> add(const QString& name, const QString& client);
    void makeRoomFor(const QString& client);
    void dropIf(const std::function<bool(const Entry&)>& condition);
    QString tag(const QString& client, quint64 number) const;
    bool issuedTo(const QString& name, const QString& client) const;

    struct Entry {
        std::shared_ptr<Provider> provider;
        QString client;
        qint64 lastUsed = 0;
    };
    ProviderLimits m_limits;
    Clock m_clock;
    QByteArray m_secret; // per run: names of an earlier run, or guessed ones, verify for no client
    quint64 m_counter = 0;
    QHash<QString, Entry> m_entries;
    QHash<QString, int> m_counts;
};

} // namespace brenvik::appserver
