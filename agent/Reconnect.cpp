#include "agent/QueueConditions.h"
#include "agent/uDM.h"
#include "foundations/ErrLogUtils.h"
#include "foundations/fields/ApplyFieldsDescription.h"

namespace brenvik {

void TDM::TryReconnect() {
    if (lcReconnecting) {
        m_host.RestartReconnect();
        return;
    }
    LogMessage("Printing Server Lost Connection", "TryReconnect");
    lcReconnecting = true;
    try {
        m_host.ShowReconnect();
    } catch (...) {
        lcReconnecting = false;
        throw;
    }
    lcReconnecting = false;

    cdsPrintingTail.setProviderName(QString());
    CloseQueue();
    OpenQueueWithNewProvider();
    LogMessage("Printing Server Reconnected!", "TryReconnect");
}

void TDM::OpenQueueWithNewProvider() {
    cdsPrintingTail.setRemoteServer(&dsProviderConnection);
    QString providerName;
    ServerMethods().CreateDynamicProvider(providerName, true);
    cdsPrintingTail.setProviderName(providerName);
    cdsPrintingTail.setPacketRecords(-1);
    cdsTailFieldsDescr = Variant();
    ServerMethods().RequestData(pblPrintingTailForm_Id, 0, providerName, QueueConditions::QueueStructure(),
                                QString(), Variant::null(), cdsTailFieldsDescr, 1);
    cdsPrintingTail.Open();
    ApplyFieldsDescription(cdsPrintingTail, cdsTailFieldsDescr);
}

} // namespace brenvik
