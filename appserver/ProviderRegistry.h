#pragma once

#include "appserver/Provider.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace brenvik::appserver {

// The dynamic providers of all clients, by name. A provider belongs to the client that made it and
// no other client reaches it. Clients never release a provider, so one unused for the idle time is
// dropped; a client that already has as many as the limit is refused a new one instead of losing one
// it may still use. A name carries a keyed tag of its client, so a dropped provider can be made anew
// for its owner (a queue left idle for a night is still in use) without keeping the dropped names.
class ProviderRegistry {
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    explicit ProviderRegistry(int perClientLimit = 50000, qint64 idleMs = 8 * 3600 * 1000, Clock clock = {});

    // A new, unprepared provider of the client; its name is a valid end of a component name and is
    // not reused, not even by a later run of the server. Raises when the client has its limit.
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
    int countOf(const QString& client) const { return m_counts.value(client); }
    int perClientLimit() const { return m_limit; }

private:
    std::shared_ptr<Provider> add(const QString& name, const QString& client);
    QString tag(const QString& client, quint64 number) const;
    bool issuedTo(const QString& name, const QString& client) const;

    struct Entry {
        std::shared_ptr<Provider> provider;
        QString client;
        qint64 lastUsed = 0;
    };
    int m_limit;
    qint64 m_idleMs;
    Clock m_clock;
    QByteArray m_secret; // per run: names of an earlier run, or guessed ones, verify for no client
    quint64 m_counter = 0;
    QHash<QString, Entry> m_entries;
    QHash<QString, int> m_counts;
};

} // namespace brenvik::appserver
