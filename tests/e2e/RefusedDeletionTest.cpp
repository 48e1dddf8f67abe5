// The server refuses to delete one printed row (a trigger on its queue table) among several printed
// in the same tick, against the reference server's own process and the CUPS printer "BrenvikPDF".
#include "CupsJobs.h"
#include "faults/AgentFaultFixture.h"
#include "support/CupsTestPrinter.h"

#include "platform/report/PrinterDevice.h"

#include <QCoreApplication>

using namespace brenvik;
using namespace brenvik::test;

class RefusedDeletion : public AgentFaultFixture {
protected:
    void SetUp() override {
        const QString missing = CupsMissing();
        BRENVIK_NEED_CUPS(missing.isEmpty(), missing.toStdString());
        AgentFaultFixture::SetUp();
    }

    void sql(const QString& statement) const { server.sql(statement); }

    void refuseDeletionOf(int row) const {
        sql(QString("CREATE TRIGGER keep_row BEFORE DELETE ON PrintingTail WHEN old.Id = %1 "
                    "BEGIN SELECT RAISE(ABORT, 'kept by the test'); END")
                .arg(row));
    }

    // The agent printing on "BrenvikPDF"; each job titled with the test's prefix and its row's Id.
    CountingDM& startPrinting() {
        CountingDM& agent = startAgent(false);
        agent.RvSystem.SetDefaultDest(ReportSystem::Destination::Printer);
        PrinterDevice::Global().SelectPrinter(kCupsPrinter);
        EXPECT_EQ(agent.RvSystem.Device().DeviceName(), kCupsPrinter);
        agent.beforeJob = [this, &agent](int row) {
            agent.RvSystem.SystemPrinter().Title = prefix + QString::number(row);
        };
        return agent;
    }

    // Our jobs that CUPS completed, per row, once there are at least `expected` of them.
    std::map<int, int> completedJobsOfRows(int expected) const {
        std::map<int, int> jobsOfRow;
        const bool completed = waitFor(
            [&] {
                jobsOfRow.clear();
                int ours = 0;
                for (const auto& [id, job] : CompletedJobs())
                    if (id > lastJobBefore && job.second.startsWith(prefix)) {
                        ++jobsOfRow[job.second.mid(prefix.size()).toInt()];
                        ++ours;
                    }
                return ours >= expected;
            },
            120000);
        EXPECT_TRUE(completed) << "CUPS completed fewer than our " << expected << " jobs";
        return jobsOfRow;
    }

    // Job titles of our own tell our jobs apart and name their rows.
    const QString prefix = QString("brenvik-refused-%1-").arg(QCoreApplication::applicationPid());
    const int lastJobBefore = LastCompletedJob();
};

// A printed row that the server refuses to delete is printed once, not at every tick: later ticks
// only try its deletion again, and its lasting refusal is logged once. The rows printed after it are
// deleted. Printing it from the grid still prints it; once the server lets it go, the next tick
// deletes it without printing.
TEST_F(RefusedDeletion, ARefusedRowIsPrintedOnceAndItsDeletionRetried) {
    const std::vector<int> rows{server.queue(1, 1, 1), server.queue(2, 2, 1), server.queue(1, 1, 2),
                                server.queue(2, 2, 1)};
    const int refused = rows[1];
    refuseDeletionOf(refused);
    CountingDM& agent = startPrinting();

    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 4);
    EXPECT_EQ(server.queueLength(), 1);
    EXPECT_TRUE(server.queued(refused));
    const QStringList refusals = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(refusals.size(), 1) << logText().toStdString();
    // The entry says that the document was printed and that its row may print again.
    EXPECT_TRUE(refusals[0].contains(QString("Queue row %1 was printed").arg(refused)) &&
                refusals[0].contains("kept by the test") && refusals[0].contains("may print again"))
        << refusals[0].toStdString();

    for (int tick = 0; tick < 3; ++tick)
        agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 4);
    EXPECT_TRUE(server.queued(refused));
    EXPECT_EQ(logged("TDM.PrintSpecificRecord").size(), 1) << logText().toStdString();

    // "Печат" of the selected row in the grid prints it as asked.
    agent.RefreshTail();
    ASSERT_EQ(agent.cdsPrintingTail.RecordCount(), 1);
    agent.cdsPrintingTail.First();
    ASSERT_EQ(agent.cdsPrintingTail.FieldByName("Id").AsInteger(), refused);
    agent.PrintSpecificRecord(agent.cdsPrintingTail);
    EXPECT_EQ(agent.jobs, 5);
    EXPECT_TRUE(server.queued(refused));

    sql("DROP TRIGGER keep_row");
    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 5);
    EXPECT_EQ(server.queueLength(), 0);
    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 5);
    EXPECT_EQ(logged("TDM.PrintSpecificRecord").size(), 1) << logText().toStdString();

    EXPECT_EQ(completedJobsOfRows(5),
              (std::map<int, int>{{rows[0], 1}, {refused, 2}, {rows[2], 1}, {rows[3], 1}}));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
}

// A refused row that leaves the queue some other way is forgotten: a new row that the server gives
// the same Id is printed, not deleted unprinted.
TEST_F(RefusedDeletion, ARefusedRowGoneFromTheQueueIsForgotten) {
    const int refused = server.queue(1, 1, 1);
    refuseDeletionOf(refused);
    CountingDM& agent = startPrinting();
    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 1);
    ASSERT_TRUE(server.queued(refused));

    sql("DROP TRIGGER keep_row");
    sql(QString("DELETE FROM PrintingTail WHERE Id = %1").arg(refused));
    agent.tmrGetRecordsTimer();
    const int next = server.queue(2, 2, 1);
    sql(QString("UPDATE PrintingTail SET Id = %1 WHERE Id = %2").arg(refused).arg(next));
    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 2);
    EXPECT_EQ(server.queueLength(), 0);

    EXPECT_EQ(completedJobsOfRows(2), (std::map<int, int>{{refused, 2}}));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
}
