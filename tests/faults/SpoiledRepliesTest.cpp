// The server answering with malformed, truncated and oversize messages at each point of the
// agent's work: the agent logs a clear error, prints every row once and goes on.
#include "AgentFaultFixture.h"

#include <utility>

using namespace brenvik;
using namespace brenvik::test;

using SpoiledReplies = AgentFaultFixture;

TEST_F(SpoiledReplies, EachSpoiledReplyIsLoggedClearlyAndTheRowIsStillPrintedOnce) {
    struct Fault {
        const char* name;
        const char* logged; // what the log entry says
    };
    const Fault faults[] = {
        {"corrupt", "Malformed message"},
        {"truncate", "The connection to the server was lost"},
        {"oversize", "exceeds the largest accepted"},
    };
    enum class Point { Poll, JobStart, Deletion };
    const char* const pointNames[] = {"poll", "job start", "deletion"};

    CountingDM& agent = startAgent(false);
    std::function<void()> arm;
    agent.beforeJob = [&](int) {
        if (arm && agent.cdsPrintingTail.Active())
            std::exchange(arm, nullptr)();
    };
    for (const Fault& fault : faults) {
        for (const Point point : {Point::Poll, Point::JobStart, Point::Deletion}) {
            SCOPED_TRACE(std::string(fault.name) + " at " + pointNames[int(point)]);
            const qsizetype logBefore = logText().size();
            const int row = server.queue(1, 1);
            const auto spoilNextReply = [&] { ASSERT_TRUE(server.faults({{fault.name, 1}})); };
            arm = point == Point::JobStart ? std::function<void()>(spoilNextReply) : nullptr;
            agent.beforeDeletion = point == Point::Deletion ? std::function<void()>(spoilNextReply) : nullptr;
            if (point == Point::Poll)
                spoilNextReply();

            // A few ticks at most: the spoiled one, maybe a reconnect, and the print.
            for (int tick = 0; tick < 5 && server.queued(row); ++tick)
                agent.tmrGetRecordsTimer();
            agent.beforeDeletion = nullptr;

            EXPECT_FALSE(server.queued(row));
            EXPECT_EQ(agent.prints[row], std::vector<bool>{false});
            const QString newEntries = logText().mid(logBefore);
            EXPECT_TRUE(newEntries.contains(fault.logged)) << newEntries.toStdString();
            EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
        }
    }
    // And the agent goes on as before.
    const int row = server.queue(2, 2);
    agent.tmrGetRecordsTimer();
    EXPECT_FALSE(server.queued(row));
    EXPECT_TRUE(agent.dsConnection.Connected());
}
