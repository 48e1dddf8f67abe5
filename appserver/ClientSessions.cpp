#include "appserver/ClientSessions.h"

#include "appserver/AppDatabase.h"
#include "appserver/Schema.h"
#include "platform/core/Exception.h"

#include <QDateTime>
#include <string_view>

namespace brenvik::appserver {

namespace {
// A login's last use is written back at most this often (seconds): a use is a call, many a second.
constexpr qint64 kStoreEvery = 600;
// Database choices kept for clients that have not logged in, and how long one is kept for sure (seconds).
// Only older ones make room for a new one: a choice made just before a login (perhaps after a login
// dialog) must still be there for the login, or the client would go on with the server's own database.
// A connection without a login is closed well before (30 s by default); the agent then sets its database
// again on its new connection.
constexpr qsizetype kMaxChoices = 10000;
constexpr qint64 kChoiceKeptSeconds = 600;
} // namespace

ClientSessions::ClientSessions(AppDatabase& store, qint64 expirySeconds, int maxLogins, Clock clock)
    : m_store(store), m_expiry(expirySeconds), m_maxLogins(std::max(maxLogins, 1)),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); }) {
    static_assert(std::string_view(kClientLoginsTable) == "ClientLogins");
    m_store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS ClientLogins (Client TEXT PRIMARY KEY, "
                               "DatabaseFile TEXT, LastUsed INTEGER NOT NULL)"));
    m_store.run(QStringLiteral("DELETE FROM ClientLogins WHERE LastUsed < ?"), {m_clock() - m_expiry});
    QSqlQuery rows = m_store.run(QStringLiteral("SELECT Client, DatabaseFile, LastUsed FROM ClientLogins"));
    while (rows.next()) {
        const QString client = rows.value(0).toString();
        const qint64 lastUsed = rows.value(2).toLongLong();
        m_logins.insert(client, Login{lastUsed, lastUsed, true});
        if (!rows.value(1).toString().isEmpty())
            m_databases.insert(client, Choice{rows.value(1).toString(), lastUsed});
    }
}

void ClientSessions::store(const QString& client, const Login& login) {
    m_store.run(QStringLiteral(
                    "INSERT OR REPLACE INTO ClientLogins (Client, DatabaseFile, LastUsed) VALUES (?, ?, ?)"),
                {client, m_databases.value(client).file, login.lastUsed});
}

bool ClientSessions::loggedIn(const QString& client) {
    auto it = m_logins.find(client);
    if (it == m_logins.end())
        return false;
    const qint64 now = m_clock();
    if (now - it->lastUsed > m_expiry) {
        logOut(client);
        return false;
    }
    it->lastUsed = now;
    it->usedSince = true;
    if (now - it->stored >= kStoreEvery) {
        it->stored = now;
        store(client, *it);
    }
    return true;
}

void ClientSessions::logIn(const QString& client) {
    if (!m_logins.contains(client))
        makeRoomForLogin();
    const qint64 now = m_clock();
    const Login login{now, now, false};
    m_logins.insert(client, login);
    store(client, login);
}

void ClientSessions::makeRoomForLogin() {
    if (m_logins.size() < m_maxLogins)
        return;
    auto leastWorth = m_logins.cbegin();
    for (auto it = m_logins.cbegin(); it != m_logins.cend(); ++it)
        if (std::pair(it->usedSince, it->lastUsed) < std::pair(leastWorth->usedSince, leastWorth->lastUsed))
            leastWorth = it;
    const QString ended = leastWorth.key();
    qWarning("The login of client %s ended: the server keeps %d logins", qUtf8Printable(ended), m_maxLogins);
    logOut(ended);
}

void ClientSessions::expire() {
    // By the last use known here: the stored one lags behind by up to kStoreEvery.
    const qint64 oldest = m_clock() - m_expiry;
    QStringList ended;
    for (auto it = m_logins.cbegin(); it != m_logins.cend(); ++it)
        if (it->lastUsed < oldest)
            ended << it.key();
    for (const QString& client : ended)
        logOut(client);
}

void ClientSessions::logOut(const QString& client) {
    if (m_logins.remove(client))
        m_store.run(QStringLiteral("DELETE FROM ClientLogins WHERE Client = ?"), {client});
}

QString ClientSessions::database(const QString& client) const {
    return m_databases.value(client).file;
}

bool ClientSessions::setDatabase(const QString& client, const QString& file) {
    const bool ended = file != database(client) && m_logins.contains(client);
    if (ended) {
        qWarning("The login of client %s ended: it chose another database", qUtf8Printable(client));
        logOut(client);
    }
    if (file.isEmpty()) {
        m_databases.remove(client);
    } else {
        const qint64 now = m_clock();
        if (m_databases.size() >= kMaxChoices && !m_databases.contains(client)) {
            m_databases.removeIf([this, now](const auto& entry) {
                return !m_logins.contains(entry.key()) && now - entry.value().madeAt > kChoiceKeptSeconds;
            });
            if (m_databases.size() >= kMaxChoices)
                throw Exception(
                    QStringLiteral("The server keeps the database choices of %1 clients that have "
                                   "not logged in; try again later")
                        .arg(kMaxChoices));
        }
        m_databases.insert(client, Choice{file, now});
    }
    const auto it = m_logins.constFind(client);
    if (it != m_logins.constEnd())
        store(client, *it);
    return ended;
}

} // namespace brenvik::appserver
