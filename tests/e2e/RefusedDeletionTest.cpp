// The server refuses to delete one printed row (a trigger on its queue table) among several printed
// in the same tick, against the reference server's own process and the CUPS printer "BrenvikPDF".
#include "CupsJobs.h"
#include "faults/AgentFaultFixture.h"
#include "support/CupsTestPrinter.h"

#include "appserver/AppDatabase.h"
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

    void sql(const QString& statement) const {
        appserver::AppDatabase db(server.dbPath(), appserver::AppDatabase::OpenMode::ExistingOnly);
        db.run(statement);
    }
};

// Every row goes to CUPS once; only the refused row comes back at the next tick and is printed
// again, its refusal logged once each time; the rows printed after it are not printed again.
TEST_F(RefusedDeletion, OnlyTheRefusedRowPrintsAgain) {
    const std::vector<int> rows{server.queue(1, 1, 1), server.queue(2, 2, 1), server.queue(1, 1, 2),
                                server.queue(2, 2, 1)};
    const int refused = rows[1];
    sql(QString("CREATE TRIGGER keep_row BEFORE DELETE ON PrintingTail WHEN old.Id = %1 "
                "BEGIN SELECT RAISE(ABORT, 'kept by the test'); END")
            .arg(refused));

    const int lastJobBefore = CompletedJobs().empty() ? 0 : CompletedJobs().rbegin()->first;
    CountingDM& agent = startAgent(false);
    agent.RvSystem.SetDefaultDest(ReportSystem::Destination::Printer);
    PrinterDevice::Global().SelectPrinter(kCupsPrinter);
    ASSERT_EQ(agent.RvSystem.Device().DeviceName(), kCupsPrinter);
    // Job titles of our own tell our jobs apart and name their rows.
    const QString prefix = QString("brenvik-refused-%1-").arg(QCoreApplication::applicationPid());
    agent.beforeJob = [&](int row) { agent.RvSystem.SystemPrinter().Title = prefix + QString::number(row); };

    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 4);
    EXPECT_EQ(server.queueLength(), 1);
    EXPECT_TRUE(server.queued(refused));
    const QStringList refusals = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(refusals.size(), 1) << logText().toStdString();
    EXPECT_TRUE(refusals[0].contains("kept by the test")) << refusals[0].toStdString();

    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 5);
    EXPECT_EQ(logged("TDM.PrintSpecificRecord").size(), 2);

    // Once the server lets it go, the row is printed a last time and leaves the queue.
    sql("DROP TRIGGER keep_row");
    agent.tmrGetRecordsTimer();
    EXPECT_EQ(agent.jobs, 6);
    EXPECT_EQ(server.queueLength(), 0);
    EXPECT_EQ(logged("TDM.PrintSpecificRecord").size(), 2) << logText().toStdString();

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
            return ours >= 6;
        },
        120000);
    EXPECT_TRUE(completed) << "CUPS completed fewer than our 6 jobs";
    EXPECT_EQ(jobsOfRow, (std::map<int, int>{{rows[0], 1}, {refused, 3}, {rows[2], 1}, {rows[3], 1}}));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
}
