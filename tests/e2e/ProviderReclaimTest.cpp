// Rows that fail at every tick make new providers each time and never release them; at the client's
// provider limit the server releases those left unused, so a valid row still prints. Against the
// reference server's own process and a CUPS printer of the test's own.
#include "faults/OwnPrinterFixture.h"

#include <QElapsedTimer>

using namespace brenvik;
using namespace brenvik::test;

namespace {

using ProviderReclaim = OwnPrinterFixture;

TEST_F(ProviderReclaim, RowsWhoseDocumentsAreMissingDoNotKeepAValidRowFromPrinting) {
    restartWith({"--max-providers", "10", "--provider-reclaim-seconds", "2"});
    const std::vector<int> missing{server.queue(1, 998), server.queue(2, 999)};
    CountingDM& agent = startPrintingAgent();

    // Two ticks back to back take the client to its limit: each failing row costs new providers.
    for (int tick = 0; tick < 2; ++tick)
        agent.tmrGetRecordsTimer();
    EXPECT_FALSE(logged("TDM.PrintSpecificRecord").filter("at most 10 providers for one client").isEmpty())
        << logText().toStdString();

    const int valid = server.queue(1, 1, 2);
    QElapsedTimer idle;
    idle.start();
    waitFor([&] { return idle.elapsed() > 2500; });
    agent.tmrGetRecordsTimer();

    EXPECT_FALSE(server.queued(valid)) << logText().toStdString();
    for (const int row : missing)
        EXPECT_TRUE(server.queued(row)) << "row " << row;
    EXPECT_TRUE(waitFor([&] {
        const std::vector<CupsJob> jobs = printer->Jobs();
        return jobs.size() == 1 && jobs[0].copies == 2;
    })) << "CUPS did not get the valid row's one job";
}

} // namespace
