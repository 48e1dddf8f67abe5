#pragma once

#include "AgentFaultFixture.h"
#include "support/CupsTestPrinter.h"

#include <memory>

namespace brenvik::test {

// The agent fixture with a printer of the test's own on the real CUPS scheduler. Printer is made
// from a purpose and tells whether it was Added(), its Error() and its queue's Name().
template <class Printer> class PrinterFixture : public AgentFaultFixture {
protected:
    void SetUp() override {
        AgentFaultFixture::SetUp();
        if (HasFatalFailure())
            return;
        BRENVIK_NEED_CUPS(CupsRunning(), "the CUPS scheduler does not run (tools/start-cups.sh starts it)");
        printer = std::make_unique<Printer>("faults");
        BRENVIK_NEED_CUPS(printer->Added(), "cannot add a printer: " + printer->Error().toStdString());
    }
    void TearDown() override {
        AgentFaultFixture::TearDown();
        printer.reset();
    }
    // Whether SetUp left the printer ready (a subclass's SetUp goes on only then).
    bool printerReady() const { return !HasFatalFailure() && !IsSkipped(); }

    // The agent printing on the test's printer; the test runs its ticks.
    CountingDM& startPrintingAgent() { return startAgentPrintingOn(printer->Name()); }

    std::unique_ptr<Printer> printer;
};

// A raw printer that takes every job.
using OwnPrinterFixture = PrinterFixture<CupsTestPrinter>;

} // namespace brenvik::test
