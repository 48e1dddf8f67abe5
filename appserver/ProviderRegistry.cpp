#include "appserver/ProviderRegistry.h"

#include "platform/core/Exception.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace brenvik::appserver {

ProviderRegistry::ProviderRegistry(int perClientLimit, qint64 idleMs, Clock clock)
    : m_limit(std::max(perClientLimit, 1)), m_idleMs(std::max<qint64>(idleMs, 1)),
      m_clock(clock ? std::move(clock)
                    : [timer =
                           [] {
                               QElapsedTimer t;
                               t.start();
                               return t;
                           }()] { return timer.elapsed(); }),
      // A random part keeps a name from an earlier run from reaching a provider of this one.
      m_prefix(QString::number(QRandomGenerator::system()->generate() & 0xFFFFFF, 16)
                   .rightJustified(6, QLatin1Char('0'))) {}

std::shared_ptr<Provider> ProviderRegistry::create(const QString& client) {
    if (m_counts.value(client) >= m_limit)
        expire();
    if (m_counts.value(client) >= m_limit)
        throw Exception(
            QStringLiteral("The server keeps at most %1 providers for one client and this client has "
                           "them all in use; a provider unused for %2 minutes is released")
                .arg(m_limit)
                .arg(m_idleMs / 60000));
    const QString name = QStringLiteral("dp%1_%2").arg(m_prefix).arg(++m_counter);
    auto provider = std::make_shared<Provider>(name);
    m_entries.insert(name, Entry{provider, client, m_clock()});
    ++m_counts[client];
    return provider;
}

std::shared_ptr<Provider> ProviderRegistry::use(const QString& name, const QString& client) {
    auto it = m_entries.find(name);
    // Another client's provider is as unknown as one never made: its name tells nothing.
    if (it == m_entries.end() || it->client != client)
        throw Exception(QStringLiteral("Provider \"%1\" does not exist on this server").arg(name.left(200)));
    it->lastUsed = m_clock();
    return it->provider;
}

void ProviderRegistry::expire() {
    const qint64 now = m_clock();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (now - it->lastUsed < m_idleMs) {
            ++it;
            continue;
        }
        if (--m_counts[it->client] == 0)
            m_counts.remove(it->client);
        it = m_entries.erase(it);
    }
}

} // namespace brenvik::appserver
