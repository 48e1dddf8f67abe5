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

} // namespace
} // namespace brenvik::test
