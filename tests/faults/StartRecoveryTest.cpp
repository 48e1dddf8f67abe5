// A start that fails half-way on a server error or is turned away by a busy server, against the
// reference server's own process.
#include "AgentFaultFixture.h"
#include "ServerClients.h"

#include "appserver/AppDatabase.h"
#include "support/RawClient.h"

#include <QTimer>

#include <algorithm>
#include <optional>

using namespace brenvik;
using namespace brenvik::test;

using StartRecovery = AgentFaultFixture;

// Another program holds a write transaction on the server's database while the agent starts: the
// server's login cannot record the session and fails once its wait for the lock runs out, so the
// start ends without a queue. The polling ticks repeat the login and the queue's set-up, each failed
// attempt logged once, and the rows print once the lock is gone, without a restart, the start then logged.
TEST_F(StartRecovery, AStartThatFailedOnALockedDatabaseIsCompletedByThePolling) {
    const std::vector<int> rows{server.queue(1, 1), server.queue(2, 2, 2)};
    std::optional<appserver::AppDatabase> writer(std::in_place, server.dbPath(),
                                                 appserver::AppDatabase::OpenMode::ExistingOnly);
    writer->run("BEGIN IMMEDIATE");

    CountingDM& agent = launchAgent(true);
    EXPECT_FALSE(agent.cdsPrintingTail.Active());
    const QStringList startFailures = logged("TDM.DataModuleCreate");
    ASSERT_EQ(startFailures.size(), 1) << logText().toStdString();
    EXPECT_TRUE(startFailures[0].contains("locked")) << startFailures[0].toStdString();
    int ticks = 0;
    agent.tmrGetRecords.SetOnTimer([&] {
        ++ticks;
        agent.tmrGetRecordsTimer();
    });

    // Two more attempts fail the same way while the database stays locked.
    EXPECT_TRUE(waitFor([&] { return logged("TDM.RefreshTail").size() >= 2; })) << logText().toStdString();
    writer.reset();

    EXPECT_TRUE(
        waitFor([&] { return server.queueLength() == 0 && agent.prints.size() == rows.size(); }, 60000))
        << logText().toStdString();
    expectEveryRowPrintedOnceAndDeleted(rows);
    EXPECT_TRUE(agent.cdsPrintingTail.Active());
    // One entry per failed tick, each with the server's reason; nothing about the unopened queue.
    const QStringList failedTicks = logged("TDM.RefreshTail");
    EXPECT_LE(failedTicks.size(), ticks);
    EXPECT_TRUE(
        std::ranges::all_of(failedTicks, [](const QString& entry) { return entry.contains("locked"); }) &&
        logged("TDM.tmrGetRecordsTimer").isEmpty())
        << logText().toStdString();
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    // The start is logged once it is complete, as a start without trouble is.
    EXPECT_EQ(logged("DataModuleCreate"), QStringList{"Printing Server Started!"}) << logText().toStdString();
}

// Every connection of the server is taken by logged-in clients when the agent starts, so the server
// turns the agent's connection away: the agent asks again after a pause rather than asking for its
// server settings (nobody may be there to answer), and prints once it is served.
TEST_F(StartRecovery, AStartThatABusyServerTurnsAwayIsTriedAgain) {
    restartWith({"--max-connections", "1"});
    const int row = server.queue(1, 1);
    auto stranger = std::make_unique<RawClient>(server.port(), QByteArray(16, 's'));
    ASSERT_TRUE(stranger->refusal().isEmpty());
    ASSERT_EQ(RawClient::errorOf(stranger->execute("TrdmKavrel.LogIn", demoLogin())), "");
    QTimer::singleShot(1000, [&stranger] { stranger.reset(); });

    CountingDM& agent = launchAgent(true);
    EXPECT_EQ(host.serverSettingsShown, 0);
    EXPECT_FALSE(stranger) << "the start did not wait for the server";
    const QStringList turnedAway = logged("TDM.SetConnected");
    ASSERT_FALSE(turnedAway.isEmpty());
    EXPECT_TRUE(turnedAway[0].contains("the server serves as many connections as it takes"))
        << turnedAway[0].toStdString();
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); })) << logText().toStdString();
    expectEveryRowPrintedOnceAndDeleted({row});
    EXPECT_TRUE(agent.cdsPrintingTail.Active());
}
