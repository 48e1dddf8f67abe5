#include "appserver/ProviderRegistry.h"

#include "platform/core/Exception.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace brenvik::appserver {

namespace {

QByteArray randomSecret() {
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    return secret;
}

Exception unknownProvider(const QString& name) {
    return Exception(QStringLiteral("Provider \"%1\" does not exist on this server").arg(name.left(200)));
}

} // namespace

ProviderRegistry::ProviderRegistry(int perClientLimit, qint64 idleMs, Clock clock)
    : m_limit(std::max(perClientLimit, 1)), m_idleMs(std::max<qint64>(idleMs, 1)),
      m_clock(clock ? std::move(clock)
                    : [timer =
                           [] {
                               QElapsedTimer t;
                               t.start();
                               return t;
                           }()] { return timer.elapsed(); }),
      m_secret(randomSecret()) {}

// 16 hex digits keyed by this run's secret: only this run can make, and so recognise, a client's names.
QString ProviderRegistry::tag(const QString& client, quint64 number) const {
    const QByteArray message = client.toUtf8() + '\0' + QByteArray::number(number);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, m_secret, QCryptographicHash::Sha256).toHex().left(16));
}

bool ProviderRegistry::issuedTo(const QString& name, const QString& client) const {
    static const QRegularExpression shape(QStringLiteral("^dp([1-9][0-9]{0,18})_([0-9a-f]{16})$"));
    const QRegularExpressionMatch match = shape.match(name);
    if (!match.hasMatch())
        return false;
    const quint64 number = match.captured(1).toULongLong();
    return number <= m_counter && match.captured(2) == tag(client, number);
}

std::shared_ptr<Provider> ProviderRegistry::add(const QString& name, const QString& client) {
    if (m_counts.value(client) >= m_limit)
        expire();
    if (m_counts.value(client) >= m_limit)
        throw Exception(
            QStringLiteral("The server keeps at most %1 providers for one client and this client has "
                           "them all in use; a provider unused for %2 minutes is released")
                .arg(m_limit)
                .arg(m_idleMs / 60000));
    auto provider = std::make_shared<Provider>(name);
    m_entries.insert(name, Entry{provider, client, m_clock()});
    ++m_counts[client];
    return provider;
}

std::shared_ptr<Provider> ProviderRegistry::create(const QString& client) {
    const quint64 number = m_counter + 1;
    auto provider = add(QStringLiteral("dp%1_%2").arg(number).arg(tag(client, number)), client);
    m_counter = number;
    return provider;
}

std::shared_ptr<Provider> ProviderRegistry::use(const QString& name, const QString& client) {
    auto it = m_entries.find(name);
    // Another client's provider is as unknown as one never made: its name tells nothing.
    if (it == m_entries.end() || it->client != client)
        throw unknownProvider(name);
    it->lastUsed = m_clock();
    return it->provider;
}

std::shared_ptr<Provider> ProviderRegistry::useOrRemake(const QString& name, const QString& client) {
    if (!m_entries.contains(name) && issuedTo(name, client))
        return add(name, client);
    return use(name, client);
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

void ProviderRegistry::dropAllOf(const QString& client) {
    if (m_counts.remove(client))
        m_entries.removeIf([&client](const auto& entry) { return entry.value().client == client; });
}

} // namespace brenvik::appserver
