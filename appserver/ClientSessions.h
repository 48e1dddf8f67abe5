#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace brenvik::appserver {

class AppDatabase;

// What the server remembers of each client (its address and the key of its greeting, see Caller):
// whether it logged in and the database it chose. A login holds for every later connection of the same
// client, until the client goes unused for the expiry time or a login of it is refused. Logins and
// their databases are kept in the server's own database, so a restarted server still knows the
// clients that logged in before (they do not log in again after a reconnect).
class ClientSessions {
public:
    // Seconds since the epoch: logins outlive the server, so they are timed by the wall clock.
    using Clock = std::function<qint64()>;

    // maxLogins: logins kept at once; a new one past it ends the one least worth keeping (see logIn).
    ClientSessions(AppDatabase& store, qint64 expirySeconds, int maxLogins, Clock clock = {});

    // Whether the client logged in and its login has not expired; counts as a use.
    bool loggedIn(const QString& client);
    // Past the most logins kept, the oldest login never used since it was made ends first, else the one
    // unused the longest: keys cost nothing, and an agent uses its login at every call.
    void logIn(const QString& client);
    void logOut(const QString& client);
    // Ends every login unused for the expiry time.
    void expire();

    // The database file the client chose (empty: the server's own).
    QString database(const QString& client) const;
    // A login holds for the database it was checked against: choosing another ends it (true then).
    // Raises brenvik::Exception when the choices of clients without a login are all taken and recent.
    bool setDatabase(const QString& client, const QString& file);

private:
    struct Login {
        qint64 lastUsed = 0;
        qint64 stored = 0;      // lastUsed as last written to the store
        bool usedSince = false; // used after the call that made it
    };
    void makeRoomForLogin();
    struct Choice {
        QString file;
        qint64 madeAt = 0;
    };
    void store(const QString& client, const Login& login);

    AppDatabase& m_store;
    qint64 m_expiry;
    int m_maxLogins;
    Clock m_clock;
    QHash<QString, Login> m_logins;
    QHash<QString, Choice> m_databases;
};

} // namespace brenvik::appserver
