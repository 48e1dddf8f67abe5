// The server killed in the middle of print jobs and started again on the same port and database.
#include "AgentFaultFixture.h"

#include <QTimer>

using namespace brenvik;
using namespace brenvik::test;

using ServerRestart = AgentFaultFixture;

TEST_F(ServerRestart, EveryRowIsPrintedOnceAndDeletedEvenOneWhoseDeletionWasLost) {
    std::vector<int> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(server.queue(i % 2 ? 2 : 1, i % 2 ? 2 : 1, 1 + i % 3));
    CountingDM& agent = startAgent(true);

    // Three kills, each at another point of a job: before its first request, when its printed
    // row's deletion is about to go out, and right after the deletion was answered.
    int killedBeforeJob = 0, killedBeforeDeletion = 0, killedAfterDeletion = 0;
    int currentRow = 0;
    agent.beforeJob = [&](int row) {
        currentRow = row;
        if (agent.jobs == 2) {
            killedBeforeJob = row;
            server.kill();
        }
    };
    agent.beforeDeletion = [&] {
        if (!killedBeforeDeletion && killedBeforeJob && agent.jobs >= 5) {
            killedBeforeDeletion = currentRow;
            server.kill();
        }
    };
    agent.afterDeletion = [&] {
        if (!killedAfterDeletion && killedBeforeDeletion && currentRow != killedBeforeDeletion) {
            killedAfterDeletion = currentRow;
            server.kill();
        }
    };
    // A killed server comes back once the agent's event loop turns again.
    int restarts = 0;
    QTimer restarter;
    QObject::connect(&restarter, &QTimer::timeout, [&] {
        if (!server.running() && server.start())
            ++restarts;
    });
    restarter.start(20);

    EXPECT_TRUE(waitFor([&] {
        return server.running() && server.queueLength() == 0 && agent.prints.size() == rows.size();
    })) << logText().toStdString();
    restarter.stop();

    EXPECT_EQ(restarts, 3);
    ASSERT_NE(killedBeforeJob, 0);
    ASSERT_NE(killedBeforeDeletion, 0);
    ASSERT_NE(killedAfterDeletion, 0);
    expectEveryRowPrintedOnceAndDeleted(rows);
    // Its deletion never reached the server: after the restart it was deleted without a new print.
    EXPECT_EQ(agent.prints[killedBeforeDeletion], std::vector<bool>{true});
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    EXPECT_TRUE(agent.tmrGetRecords.Enabled());
}
