#pragma once

#include "AgentFaultFixture.h"
#include "support/CupsTestPrinter.h"

#include <memory>

namespace brenvik::test {

// The agent fixture with a CUPS printer of the test's own on the real scheduler.
class OwnPrinterFixture : public AgentFaultFixture {
protected:
    void SetUp() override {
        AgentFaultFixture::SetUp();
        if (HasFatalFailure())
            return;
        BRENVIK_NEED_CUPS(CupsRunning(), "the CUPS scheduler does not run (tools/start-cups.sh starts it)");
        printer = std::make_unique<CupsTestPrinter>("faults");
        BRENVIK_NEED_CUPS(printer->Added(), "cannot add a printer: " + printer->Error().toStdString());
    }
    void TearDown() override {
        AgentFaultFixture::TearDown();
        printer.reset();
    }
    // Whether SetUp left the printer ready (a subclass's SetUp goes on only then).
    bool printerReady() const { return !HasFatalFailure() && !IsSkipped(); }

    // The agent printing on the test's printer; the test runs its ticks.
    CountingDM& startPrintingAgent() {
        CountingDM& agent = startAgent(false);
        agent.RvSystem.SetDefaultDest(ReportSystem::Destination::Printer);
        EXPECT_TRUE(agent.RvSystem.Device().SelectPrinter(printer->Name()));
        return agent;
    }

    std::unique_ptr<CupsTestPrinter> printer;
};

} // namespace brenvik::test
