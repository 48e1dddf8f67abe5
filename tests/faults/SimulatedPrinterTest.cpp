// The agent printing to a real IPP Everywhere printer (CUPS's simulator) through a driverless queue:
// what the printer itself receives, and what the agent does with jobs and states the printer has
// and cups-pdf has not.
#include "SimulatedPrinterFixture.h"

namespace brenvik::test {
namespace {

using SimulatedPrinter = SimulatedPrinterFixture;

// The queue's default paper is Letter; the demo invoice is designed on A4 and reaches the printer as
// A4, not fitted onto Letter.
TEST_F(SimulatedPrinter, TheDemoInvoiceReachesThePrinterOnThePaperItIsDesignedFor) {
    const int row = server.queue(1, 1, 2);
    tick();
    EXPECT_FALSE(server.queued(row)) << logText().toStdString();
    ASSERT_TRUE(waitForJobs(1));
    const SimulatedJob job = printer->Jobs()[0];
    EXPECT_EQ(job.attributes.value("COPIES"), "2");
    const QString media = job.attributes.value("MEDIA") + job.attributes.value("MEDIA_COL");
    EXPECT_TRUE(media.contains("iso_a4_210x297mm") || media.contains("x-dimension=21000 y-dimension=29700"))
        << media.toStdString();
}

// The driverless queue states 9999 copies a job, the printer behind it 999: a row of 1,000 copies is
// split by the printer's limit, and every copy reaches the printer.
TEST_F(SimulatedPrinter, CopiesAboveWhatThePrinterTakesAllReachIt) {
    const int row = server.queue(1, 1, 1000);
    tick();
    EXPECT_FALSE(server.queued(row)) << logText().toStdString();
    const QStringList entries = logged("TDM.PrintSpecificRecord");
    ASSERT_EQ(entries.size(), 1) << logText().toStdString();
    EXPECT_TRUE(entries[0].contains("Quantity 1000 is more than the 999 copies") &&
                entries[0].contains("printed as 2 jobs"))
        << entries[0].toStdString();
    ASSERT_TRUE(waitForJobs(2));
    int copies = 0;
    for (const SimulatedJob& job : printer->Jobs())
        copies += job.attributes.value("COPIES", "1").toInt();
    EXPECT_EQ(copies, 1000);
    EXPECT_TRUE(LiveJobs(printer->Queue().Jobs()).size() == 2) << "CUPS cancelled a job";
}

// While the queue refuses jobs the rows wait: no document is rendered, one entry names the printer
// and the rows waiting, one more says when it takes jobs again, and then each row prints once.
TEST_F(SimulatedPrinter, RowsWaitWhileThePrinterRefusesJobsAndThenPrintOnce) {
    ASSERT_TRUE(printer->Queue().Reject()) << printer->Queue().Error().toStdString();
    const std::vector<int> rows{server.queue(1, 1), server.queue(2, 2), server.queue(1, 1, 3)};
    tick();
    tick();
    EXPECT_EQ(dm->jobs, 0) << "documents were rendered for a printer that refuses jobs";
    QStringList entries = logged("TDM.tmrGetRecordsTimer");
    ASSERT_EQ(entries.size(), 1) << logText().toStdString();
    EXPECT_TRUE(entries[0].contains(printer->Name()) && entries[0].contains("does not accept jobs; 3 queued"))
        << entries[0].toStdString();

    ASSERT_TRUE(printer->Queue().Accept()) << printer->Queue().Error().toStdString();
    tick();
    tick();
    entries = logged("TDM.tmrGetRecordsTimer");
    ASSERT_EQ(entries.size(), 2) << logText().toStdString();
    EXPECT_TRUE(entries[1].contains(printer->Name()) && entries[1].contains("accepts jobs again"))
        << entries[1].toStdString();
    EXPECT_TRUE(logged("TDM.PrintSpecificRecord").isEmpty()) << logText().toStdString();
    for (const int row : rows)
        EXPECT_FALSE(server.queued(row)) << "row " << row;
    ASSERT_TRUE(waitForJobs(rows.size()));
    std::vector<QString> copies;
    for (const SimulatedJob& job : printer->Jobs())
        copies.push_back(job.attributes.value("COPIES", "1"));
    EXPECT_EQ(copies, (std::vector<QString>{"1", "1", "3"}));
    EXPECT_EQ(printer->Queue().Jobs().size(), rows.size());
}

// The printer ends a job it was handed with an error (a jam): the next tick logs one entry that
// names the document, the printer, CUPS's job and CUPS's reason, and nothing is printed again.
TEST_F(SimulatedPrinter, AJobThePrinterEndsWithoutPrintingIsNamedInTheLogOnce) {
    printer->FailJobs(true);
    const int row = server.queue(1, 1);
    server.sql(
        QString("UPDATE PrintingTail SET DocumentNo = '0000001234', DocumentType = 'Фактура' WHERE Id = %1")
            .arg(row));
    tick();
    EXPECT_FALSE(server.queued(row)) << logText().toStdString();
    ASSERT_EQ(printer->Queue().Jobs().size(), 1u);
    const int jobId = printer->Queue().Jobs()[0].id;
    ASSERT_TRUE(waitFor([&] { return LiveJobs(printer->Queue().Jobs()).empty(); }, 60000));
    ASSERT_EQ(printer->Jobs().size(), 1u);
    EXPECT_TRUE(printer->Jobs()[0].failed);
    printer->FailJobs(false);

    tick();
    tick();
    const QStringList entries = logged("TDM.tmrGetRecordsTimer");
    ASSERT_EQ(entries.size(), 1) << logText().toStdString();
    for (const QString& part :
         {QString("CUPS job %1 ").arg(jobId), QString("Фактура 0000001234 (queue row %1)").arg(row),
          printer->Name(), QString("ended canceled: Print job canceled at printer")})
        EXPECT_TRUE(entries[0].contains(part)) << entries[0].toStdString() << " lacks " << part.toStdString();
    EXPECT_EQ(printer->Queue().Jobs().size(), 1u);
    EXPECT_EQ(printer->Jobs().size(), 1u);
}

} // namespace
} // namespace brenvik::test
