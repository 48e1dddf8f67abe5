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

int ProviderRegistry::countOf(const QString& client) const {
    const auto it = m_byClient.find(client);
    return it == m_byClient.end() ? 0 : static_cast<int>(it->second.size());
}

void ProviderRegistry::makeRoomFor(const QString& client) {
    const auto mine = m_byClient.find(client);
    if (mine != m_byClient.end() && countOf(client) >= m_limits.perClient) {
        // The agent makes new providers at every attempt to print a row and never releases them: a row
        // that fails at every tick would otherwise use up the client's providers within hours.
        dropIdle(mine->second, m_limits.reclaimMs);
        if (countOf(client) >= m_limits.perClient)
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
    const auto& [most, largest] = *m_clientsBySize.rbegin();
    if (static_cast<int>(most) <= countOf(client))
        throw Exception(QStringLiteral("The server keeps at most %1 providers for all its clients and this "
                                       "client holds as many as any other; try again later")
                            .arg(m_limits.inAll));
    drop(m_byClient.at(largest).front());
}

std::shared_ptr<Provider> ProviderRegistry::add(const QString& name, const QString& client) {
    makeRoomFor(client);
    auto provider = std::make_shared<Provider>(name);
    UseOrder& mine = m_byClient[client];
    const size_t before = mine.size();
    Entry entry{provider, client, m_clock(), m_byUse.insert(m_byUse.end(), name),
                mine.insert(mine.end(), name)};
    m_entries.insert(name, std::move(entry));
    recount(client, before, mine.size());
    return provider;
}

void ProviderRegistry::recount(const QString& client, size_t before, size_t after) {
    if (before > 0)
        m_clientsBySize.erase({before, client});
    if (after > 0)
        m_clientsBySize.insert({after, client});
}

void ProviderRegistry::touch(Entry& entry) {
    // The clock only moves on, so the last one used goes last and each order stays sorted.
    entry.lastUsed = m_clock();
    m_byUse.splice(m_byUse.end(), m_byUse, entry.inAll);
    UseOrder& mine = m_byClient.at(entry.client);
    mine.splice(mine.end(), mine, entry.ofClient);
}

void ProviderRegistry::drop(QString name) {
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    const auto mine = m_byClient.find(it->client);
    const size_t before = mine->second.size();
    m_byUse.erase(it->inAll);
    mine->second.erase(it->ofClient);
    recount(it->client, before, before - 1);
    if (mine->second.empty())
        m_byClient.erase(mine);
    m_entries.erase(it);
}

void ProviderRegistry::dropIdle(const UseOrder& order, qint64 idleMs) {
    const qint64 now = m_clock();
    // The order goes with its client's last provider: look at it only while it has one.
    for (size_t left = order.size(); left > 0; --left) {
        const auto it = m_entries.constFind(order.front());
        if (now - it->lastUsed < idleMs)
            return;
        drop(it.key());
    }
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
    touch(*it);
    return it->provider;
}

std::shared_ptr<Provider> ProviderRegistry::useOrRemake(const QString& name, const QString& client) {
    if (!m_entries.contains(name) && issuedTo(name, client))
        return add(name, client);
    return use(name, client);
}

void ProviderRegistry::expire() {
    dropIdle(m_byUse, m_limits.idleMs);
}

void ProviderRegistry::dropAllOf(const QString& client) {
    const auto mine = m_byClient.find(client);
    if (mine == m_byClient.end())
        return;
    for (size_t left = mine->second.size(); left > 0; --left)
        drop(mine->second.front());
}

} // namespace brenvik::appserver
