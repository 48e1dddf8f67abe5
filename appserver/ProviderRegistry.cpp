#include "appserver/ProviderRegistry.h"

#include "platform/core/Exception.h"

#include <QRandomGenerator>

namespace brenvik::appserver {

ProviderRegistry::ProviderRegistry(int perClientLimit)
    : m_limit(std::max(perClientLimit, 1)),
      // A random part keeps a name from an earlier run from reaching a provider of this one.
      m_prefix(QString::number(QRandomGenerator::system()->generate() & 0xFFFFFF, 16)
                   .rightJustified(6, QLatin1Char('0'))) {}

std::shared_ptr<Provider> ProviderRegistry::create(const QString& client) {
    const QString name = QStringLiteral("dp%1_%2").arg(m_prefix).arg(++m_counter);
    auto provider = std::make_shared<Provider>(name);
    std::list<QString>& order = m_recency[client];
    order.push_front(name);
    m_entries.insert(name, Entry{provider, client, order.begin()});
    while (static_cast<int>(order.size()) > m_limit) {
        m_entries.remove(order.back());
        order.pop_back();
    }
    return provider;
}

std::shared_ptr<Provider> ProviderRegistry::use(const QString& name) {
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        throw Exception(QStringLiteral("Provider \"%1\" does not exist on this server").arg(name));
    std::list<QString>& order = m_recency[it->client];
    order.splice(order.begin(), order, it->position);
    return it->provider;
}

int ProviderRegistry::countOf(const QString& client) const {
    auto it = m_recency.find(client);
    return it == m_recency.end() ? 0 : static_cast<int>(it->size());
}

} // namespace brenvik::appserver
