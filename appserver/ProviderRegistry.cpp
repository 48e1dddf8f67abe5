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

ProviderRegistry::ProviderRegistry(ProviderLimits limits, Clock clock)
    : m_limits{std::max(limits.perClient, 1), std::max(limits.inAll, 1), std::max<qint64>(limits.idleMs, 1),
               std::clamp<qint64>(limits.reclaimMs, 1, std::max<qint64>(limits.idleMs, 1))},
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

void ProviderRegistry::makeRoomFor(const QString& client) {
    const qint64 now = m_clock();
    if (m_counts.value(client) >= m_limits.perClient) {
        // The agent makes new providers at every attempt to print a row and never releases them: a row
        // that fails at every tick would otherwise use up the client's providers within hours.
        dropIf([&](const Entry& e) { return e.client == client && now - e.lastUsed >= m_limits.reclaimMs; });
        if (m_counts.value(client) >= m_limits.perClient)
            throw Exception(
                QStringLiteral("The server keeps at most %1 providers for one client and this client has "
                               "used them all within the last %2 seconds")
                    .arg(m_limits.perClient)
                    .arg(m_limits.reclaimMs / 1000));
    }
    if (count() < m_limits.inAll)
        return;
    expire();
    if (count() < m_limits.inAll)
        return;
    // Keys cost nothing, so the limit of all clients would otherwise go to whoever makes the most of
    // them: a client is refused only while no other holds more providers than it does.
    QString largest = client;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        if (it.value() > m_counts.value(largest))
            largest = it.key();
    if (largest == client)
        throw Exception(QStringLiteral("The server keeps at most %1 providers for all its clients and this "
                                       "client holds as many as any other; try again later")
                            .arg(m_limits.inAll));
    auto leastUsed = m_entries.cend();
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->client == largest && (leastUsed == m_entries.cend() || it->lastUsed < leastUsed->lastUsed))
            leastUsed = it;
    const QString dropped = leastUsed.key();
    dropIf([&](const Entry& e) { return e.provider->name() == dropped; });
}

std::shared_ptr<Provider> ProviderRegistry::add(const QString& name, const QString& client) {
    makeRoomFor(client);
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

void ProviderRegistry::dropIf(const std::function<bool(const Entry&)>& condition) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!condition(*it)) {
            ++it;
            continue;
        }
        if (--m_counts[it->client] == 0)
            m_counts.remove(it->client);
        it = m_entries.erase(it);
    }
}

void ProviderRegistry::expire() {
    const qint64 now = m_clock();
    dropIf([&](const Entry& e) { return now - e.lastUsed >= m_limits.idleMs; });
}

void ProviderRegistry::dropAllOf(const QString& client) {
    if (m_counts.contains(client))
        dropIf([&](const Entry& e) { return e.client == client; });
}

QSet<const AppDatabase*> ProviderRegistry::databasesInUse() const {
    QSet<const AppDatabase*> databases;
    for (const Entry& entry : m_entries)
        if (const AppDatabase* db = entry.provider->database())
            databases.insert(db);
    return databases;
}

} // namespace brenvik::appserver
