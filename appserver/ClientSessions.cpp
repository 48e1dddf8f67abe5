#include "appserver/ClientSessions.h"

#include "appserver/AppDatabase.h"
#include "appserver/Schema.h"
#include "platform/core/Exception.h"

#include <QDateTime>
#include <limits>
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

ClientSessions::ClientSessions(AppDatabase& store, qint64 expirySeconds, int maxLogins, Clock clock,
                               Note note)
    : m_store(store), m_expiry(expirySeconds), m_maxLogins(std::max(maxLogins, 1)),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); }),
      m_note(noteOrLine(std::move(note))) {
    static_assert(std::string_view(kClientLoginsTable) == "ClientLogins");
    m_store.run(QStringLiteral("CREATE TABLE IF NOT EXISTS ClientLogins (Client TEXT PRIMARY KEY, "
                               "DatabaseFile TEXT, LastUsed INTEGER NOT NULL)"));
    m_store.run(QStringLiteral("DELETE FROM ClientLogins WHERE LastUsed < ?"), {m_clock() - m_expiry});
    QSqlQuery rows = m_store.run(QStringLiteral("SELECT Client, DatabaseFile, LastUsed FROM ClientLogins"));
    while (rows.next()) {
        const QString client = rows.value(0).toString();
        const qint64 lastUsed = rows.value(2).toLongLong();
        const Login login{lastUsed, lastUsed, true};
        m_logins.insert(client, login);
        m_byWorth.insert(worthOf(client, login));
        if (!rows.value(1).toString().isEmpty())
            m_databases.insert(client, Choice{rows.value(1).toString(), lastUsed, ++m_choicesMade});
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
    if (it->lastUsed != now || !it->usedSince) {
        m_byWorth.erase(worthOf(client, *it));
        it->lastUsed = now;
        it->usedSince = true;
        m_byWorth.insert(worthOf(client, *it));
    }
    if (now - it->stored >= kStoreEvery) {
        it->stored = now;
        store(client, *it);
    }
    return true;
}

void ClientSessions::logIn(const QString& client) {
    if (m_logins.contains(client))
        endLogin(client);
    else
        makeRoomForLogin();
    const qint64 now = m_clock();
    const Login login{now, now, false};
    m_logins.insert(client, login);
    m_byWorth.insert(worthOf(client, login));
    // Its choice is a logged-in client's now: it no longer counts among those without a login.
    if (const auto choice = m_databases.constFind(client); choice != m_databases.constEnd())
        m_choicesWithoutLogin.erase(ageOf(client, *choice));
    store(client, login);
}

void ClientSessions::makeRoomForLogin() {
    if (m_logins.size() < m_maxLogins || m_byWorth.empty())
        return;
    const QString ended = std::get<QString>(*m_byWorth.begin());
    m_note("logins ended to make room for new ones",
           QStringLiteral("The login of client %1 ended: the server keeps %2 logins")
               .arg(ended)
               .arg(m_maxLogins));
    logOut(ended);
}

void ClientSessions::expire() {
    // By the last use known here: the stored one lags behind by up to kStoreEvery. The order is by
    // whether a login was used, then by its last use: the expired ones open each of the two parts.
    const qint64 oldest = m_clock() - m_expiry;
    QStringList ended;
    for (const bool used : {false, true})
        for (auto it = m_byWorth.lower_bound({used, std::numeric_limits<qint64>::min(), QString()});
             it != m_byWorth.end() && std::get<bool>(*it) == used && std::get<qint64>(*it) < oldest; ++it)
            ended << std::get<QString>(*it);
    for (const QString& client : ended)
        logOut(client);
}

void ClientSessions::endLogin(const QString& client) {
    const auto it = m_logins.constFind(client);
    if (it == m_logins.constEnd())
        return;
    m_byWorth.erase(worthOf(client, *it));
    m_logins.erase(it);
    // Its choice, if it made one, is again that of a client without a login.
    if (const auto choice = m_databases.constFind(client); choice != m_databases.constEnd())
        m_choicesWithoutLogin.insert(ageOf(client, *choice));
}

void ClientSessions::logOut(const QString& client) {
    if (!m_logins.contains(client))
        return;
    endLogin(client);
    m_store.run(QStringLiteral("DELETE FROM ClientLogins WHERE Client = ?"), {client});
}

QString ClientSessions::database(const QString& client) const {
    return m_databases.value(client).file;
}

void ClientSessions::makeRoomForChoice(qint64 now) {
    // Only choices older than the time they are kept for sure make room, the oldest first.
    while (static_cast<qsizetype>(m_choicesWithoutLogin.size()) >= kMaxChoices) {
        const auto [madeAt, order, oldest] = *m_choicesWithoutLogin.begin();
        if (now - madeAt <= kChoiceKeptSeconds)
            throw Exception(QStringLiteral("The server keeps the database choices of %1 clients that have "
                                           "not logged in; try again later")
                                .arg(kMaxChoices));
        m_choicesWithoutLogin.erase(m_choicesWithoutLogin.begin());
        m_databases.remove(oldest);
    }
}

bool ClientSessions::setDatabase(const QString& client, const QString& file) {
    const bool ended = file != database(client) && m_logins.contains(client);
    if (ended) {
        qWarning("The login of client %s ended: it chose another database", qUtf8Printable(client));
        logOut(client);
    }
    const bool withoutLogin = !m_logins.contains(client);
    if (const auto earlier = m_databases.constFind(client); earlier != m_databases.constEnd()) {
        m_choicesWithoutLogin.erase(ageOf(client, *earlier));
        if (file.isEmpty())
            m_databases.erase(earlier);
    } else if (!file.isEmpty() && withoutLogin) {
        makeRoomForChoice(m_clock());
    }
    if (!file.isEmpty()) {
        const Choice choice{file, m_clock(), ++m_choicesMade};
        m_databases.insert(client, choice);
        if (withoutLogin)
            m_choicesWithoutLogin.insert(ageOf(client, choice));
    }
    const auto it = m_logins.constFind(client);
    if (it != m_logins.constEnd())
        store(client, *it);
    return ended;
}

} // namespace brenvik::appserver
