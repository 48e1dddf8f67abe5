/*
 * Stops polling during the print settings dialog, reconnects, then resumes polling when automatic.
 */
#include "agent/uDM.h"

namespace brenvik {

void TDM::DoPrinterSetup() {
    tmrGetRecords.SetEnabled(false);
    AskPrintSettings();
    DoConnect(false);
    SwitchPollingOnWhenAutomatic();
}

} // namespace brenvik
