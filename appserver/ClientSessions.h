#pragma once

#include "appserver/Note.h"

#include <QHash>
#include <QString>
#include <functional>
#include <set>
#include <tuple>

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
    // note: where the logins ended to make room are logged (empty: a line each).
    ClientSessions(AppDatabase& store, qint64 expirySeconds, int maxLogins, Clock clock = {}, Note note = {});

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
    // Logins by how little they are worth keeping: never used since made first, then the least recently
    // used. Each bound is kept through such an order, never by a walk over every client.
    using Worth = std::tuple<bool, qint64, QString>;
    static Worth worthOf(const QString& client, const Login& login) {
        return {login.usedSince, login.lastUsed, client};
    }
    void makeRoomForLogin();
    void endLogin(const QString& client);
    struct Choice {
        QString file;
        qint64 madeAt = 0;
        quint64 order = 0; // of the choices made at the same second
    };
    using ChoiceAge = std::tuple<qint64, quint64, QString>;
    static ChoiceAge ageOf(const QString& client, const Choice& choice) {
        return {choice.madeAt, choice.order, client};
    }
    // Raises unless there is room for one more choice of a client without a login.
    void makeRoomForChoice(qint64 now);
    void store(const QString& client, const Login& login);

    AppDatabase& m_store;
    qint64 m_expiry;
    int m_maxLogins;
    Clock m_clock;
    Note m_note;
    QHash<QString, Login> m_logins;
    std::set<Worth> m_byWorth;
    QHash<QString, Choice> m_databases;
    std::set<ChoiceAge> m_choicesWithoutLogin; // the oldest first
    quint64 m_choicesMade = 0;
};

} // namespace brenvik::appserver
