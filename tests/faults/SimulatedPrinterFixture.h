#pragma once

#include "OwnPrinterFixture.h"
#include "support/IppEverywhereSimulator.h"

namespace brenvik::test {

// The agent printing through a driverless CUPS queue to CUPS's IPP Everywhere printer simulator (a
// printer that takes PDF, at most 999 copies a job, Letter by default); the test runs its ticks.
class SimulatedPrinterFixture : public PrinterFixture<IppEverywhereSimulator> {
protected:
    void SetUp() override {
        PrinterFixture::SetUp();
        if (printerReady())
            startPrintingAgent();
    }

    void tick() { dm->tmrGetRecordsTimer(); }
    // Runs the event loop until the printer received that many jobs; false past a generous bound.
    bool waitForJobs(size_t count) {
        return waitFor([&] { return printer->Jobs().size() >= count; }, 60000);
    }
};

} // namespace brenvik::test
