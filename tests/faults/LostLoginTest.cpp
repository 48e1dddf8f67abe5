// The server ends the agent's login while the agent runs, against the reference server's own process:
// the agent logs in again with its stored user at its next tick and prints what was queued meanwhile,
// without a restart; a refused new login takes the way of a refused login at start.
#include "AgentFaultFixture.h"
#include "ServerClients.h"
#include "appserver/AppDatabase.h"
#include "appserver/DemoData.h"
#include "platform/ini/IniFile.h"

#include <QElapsedTimer>
#include <QFileInfo>

using namespace brenvik;
using namespace brenvik::test;

namespace {

class LostLogin : public AgentFaultFixture {
protected:
    QString serverFile(const QString& name) const { return QFileInfo(server.dbPath()).dir().filePath(name); }

    // The server started again on its database, as after a crash or a restore.
    void restart() {
        server.kill();
        ASSERT_TRUE(server.start());
        // The agent hears of its lost connection before its next tick.
        EXPECT_TRUE(waitFor([&] { return !dm->dsConnection.Connected(); }));
    }
};

} // namespace

// Each way the server comes to forget the login: the next tick logs in again and prints the rows queued
// meanwhile, and the log gets one entry for the loss.
TEST_F(LostLogin, TheNextTickLogsInAgainAndPrintsWhatWasQueued) {
    const QString otherDb = serverFile("other.db");
    {
        appserver::AppDatabase other(otherDb, appserver::AppDatabase::OpenMode::CreateIfMissing);
        appserver::fillDemoData(other);
    }
    struct Case {
        const char* name;
        QStringList options;
        // Ends the agent's login; the database whose queue the agent serves from then on.
        std::function<QString()> loseLogin;
    };
    const Case cases[] = {
        {"the login expired while the agent slept",
         {"--faults", "--login-expiry-hours", "0.002"}, // 7 s
         [&] {
             QElapsedTimer asleep;
             asleep.start();
             EXPECT_TRUE(waitFor([&] { return asleep.elapsed() > 9000; }, 20000));
             return server.dbPath();
         }},
        {"a newer login took its place",
         {"--faults", "--max-logins", "1"},
         [&] {
             AgentClient other(server.port());
             EXPECT_EQ(other.logIn(), 0);
             return server.dbPath();
         }},
        {"a restore of the server's database lost it",
         {"--faults"},
         [&] {
             server.sql("DELETE FROM ClientLogins");
             restart();
             return server.dbPath();
         }},
        {"the agent turned to another database at a reconnect",
         {"--faults"},
         [&] {
             IniFile ini(dir.filePath("Brenvik.ini"));
             ini.WriteInteger("Server", "CustomConnection", 1);
             ini.WriteString("Server", "DBName", "other.db");
             restart();
             return otherDb;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.reset();
        restartWith(c.options);
        CountingDM& agent = startAgent(false);
        const qsizetype lossesBefore = logged("TDM.DoLogIn").size();
        const QString db = c.loseLogin();
        const std::vector<int> rows{queueIn(db, 1, 1), queueIn(db, 2, 2)};

        agent.tmrGetRecordsTimer();
        EXPECT_EQ(queueLengthOf(db), 0) << logText().toStdString();
        for (const int row : rows)
            EXPECT_EQ(agent.prints[row].size(), 1u) << "row " << row;
        agent.tmrGetRecordsTimer();
        const QStringList losses = logged("TDM.DoLogIn").mid(lossesBefore);
        ASSERT_EQ(losses.size(), 1) << logText().toStdString();
        EXPECT_TRUE(losses[0].contains("has not logged in") && losses[0].contains("\"demo\""))
            << losses[0].toStdString();
        EXPECT_TRUE(logged("TDM.RefreshTail").isEmpty()) << logText().toStdString();
        EXPECT_TRUE(agent.ServerServes());
    }
    EXPECT_EQ(host.serverSettingsShown, 0);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
}

// The server forgot the login and now refuses the stored user: the new login is refused as one at
// start is, with the server's text and the server connection dialog, whose "Отказ" ends the program.
TEST_F(LostLogin, ARefusedNewLoginOpensTheServerDialogAsAtStart) {
    CountingDM& agent = startAgent(false);
    server.queue(1, 1);
    server.sql("DELETE FROM ClientLogins");
    restart();
    ASSERT_TRUE(server.faults({{"refuse-logins", -1}}));

    agent.tmrGetRecordsTimer();
    EXPECT_EQ(host.errors, QStringList{"Невалидно потребителско име или парола."});
    EXPECT_EQ(host.serverSettingsShown, 1);
    EXPECT_TRUE(host.Terminated());
    EXPECT_FALSE(agent.ServerServes());
    EXPECT_EQ(server.queueLength(), 1);
    EXPECT_EQ(logged("TDM.DoLogIn").size(), 1) << logText().toStdString();
}
