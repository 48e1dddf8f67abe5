// The server refusing new connections for 30 s while the agent polls its queue.
#include "AgentFaultFixture.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace brenvik;
using namespace brenvik::test;

using RefusedConnections = AgentFaultFixture;

TEST_F(RefusedConnections, TheAgentStaysResponsiveLogsEachFailedAttemptAndPrintsWhenTheServerIsBack) {
    constexpr int kOutageMs = 30000;
    constexpr int kReconnectDelayMs = 3000; // the program's own pace
    CountingDM& agent = startAgent(true);
    agent.SetReconnectDelay(kReconnectDelayMs);
    ASSERT_TRUE(logged("TDM.SetConnected").isEmpty());

    // The event loop's pulse: a timer of this thread, and the longest pause between its ticks.
    int pulses = 0;
    qint64 longestPauseMs = 0;
    QElapsedTimer sincePulse;
    sincePulse.start();
    QTimer pulse;
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        ++pulses;
        longestPauseMs = std::max(longestPauseMs, sincePulse.restart());
    });
    pulse.start(50);

    // New connections are refused from now, and the agent's open one is dropped right after.
    QElapsedTimer outage;
    outage.start();
    ASSERT_TRUE(server.faults({{"refuse-connections", kOutageMs}, {"drop-connections", 0}}));
    ASSERT_TRUE(waitFor([&] { return !agent.dsConnection.Connected(); }));
    const int row = server.queue(1, 1);
    EXPECT_TRUE(waitFor([&] { return !server.queued(row); }, kOutageMs + 90000)) << logText().toStdString();
    const qint64 elapsedMs = outage.elapsed();
    pulse.stop();

    EXPECT_GE(elapsedMs, kOutageMs);
    // Each failed attempt wrote one clear entry, and there were no more entries than the paced
    // attempts that fit into the outage.
    const QStringList failures = logged("TDM.SetConnected");
    EXPECT_GE(failures.size(), 2);
    EXPECT_LE(failures.size(), elapsedMs / kReconnectDelayMs + 2) << failures.join('\n').toStdString();
    for (const QString& message : failures)
        EXPECT_TRUE(
            message.contains("Cannot connect to the server at 127.0.0.1:" + QString::number(server.port())))
            << message.toStdString();
    // The loop kept turning throughout: many pulses and no pause anywhere near the outage.
    EXPECT_GE(pulses, int(elapsedMs / 50 / 4));
    EXPECT_LT(longestPauseMs, 5000);

    ASSERT_EQ(agent.prints.count(row), 1u);
    EXPECT_EQ(agent.prints[row], std::vector<bool>{false});
    EXPECT_TRUE(agent.dsConnection.Connected());
    EXPECT_TRUE(agent.tmrGetRecords.Enabled());
    EXPECT_EQ(host.serverSettingsShown, 0);
    EXPECT_TRUE(host.errors.isEmpty());
}
