#include "agent/uDM.h"

namespace brenvik {

void TDM::DoPrinterSetup() {
    tmrGetRecords.SetEnabled(false);
    bool accepted = false;
    {
        BusyScope busy(*this);
        accepted = m_host.ShowPrintSettings();
    }
    if (accepted)
        ReadSettings(rsSettings);
    DoConnect(false);
    SwitchPollingOnWhenAutomatic();
}

} // namespace brenvik
