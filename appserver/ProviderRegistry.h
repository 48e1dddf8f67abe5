#pragma once

#include "appserver/Provider.h"

#include <QHash>
#include <QString>
#include <list>
#include <memory>

namespace brenvik::appserver {

// The dynamic providers of all clients, by name. Clients never release a provider, so each client
// keeps at most a fixed number: making one more drops that client's least recently used provider.
// A provider that is used often (the print queue's, at every poll) therefore stays.
class ProviderRegistry {
public:
    explicit ProviderRegistry(int perClientLimit = 64);

    // A new, unprepared provider of the client; its name is a valid end of a component name and is
    // not reused, not even by a later run of the server.
    std::shared_ptr<Provider> create(const QString& client);
    // The provider of that name, now the most recently used of its client. Raises for an unknown name
    // (never made, or dropped).
    std::shared_ptr<Provider> use(const QString& name);

    bool contains(const QString& name) const { return m_entries.contains(name); }
    int countOf(const QString& client) const;
    int perClientLimit() const { return m_limit; }

private:
    struct Entry {
        std::shared_ptr<Provider> provider;
        QString client;
        std::list<QString>::iterator position;
    };
    int m_limit;
    QString m_prefix;
    quint64 m_counter = 0;
    QHash<QString, Entry> m_entries;
    QHash<QString, std::list<QString>> m_recency; // per client, most recent first
};

} // namespace brenvik::appserver
