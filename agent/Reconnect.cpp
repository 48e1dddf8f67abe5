/*
 * Recovers the print queue after the server connection is lost. The reconnect dialog runs once,
 * and a second request only restarts its attempt. Afterwards the queue gets a new provider and is
 * reopened with its field descriptions applied. SetReconnecting stores the state and signals
 * listeners on each change.
 */
#include "agent/QueueConditions.h"
#include "agent/uDM.h"
#include "foundations/ErrLogUtils.h"
#include "foundations/fields/ApplyFieldsDescription.h"

namespace brenvik {

void TDM::TryReconnect() {
    // While the dialog is already shown, this call restarts its attempt and returns at once.
    if (lcReconnecting) {
        m_host.RestartReconnect();
        return;
    }
    LogMessage("Printing Server Lost Connection", "TryReconnect");
    SetReconnecting(true);
    // However the dialog ends, the queue is reopened after it; an error of the dialog goes on to
    // the caller afterwards, unless the reopening fails too.
    auto reopenQueue = [this] {
        SetReconnecting(false);
        cdsPrintingTail.setProviderName(QString());
        CloseQueue();
        OpenQueueWithNewProvider();
        LogMessage("Printing Server Reconnected!", "TryReconnect");
    };
    try {
        m_host.ShowReconnect();
    } catch (...) {
        reopenQueue();
        throw;
    }
    reopenQueue();
}

void TDM::SetReconnecting(bool reconnecting) {
    lcReconnecting = reconnecting;
    emit stateChanged();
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
    // Cleared only after Open succeeds, so a failure leaves the queue marked as needing a
    // provider.
    m_queueNeedsProvider = false;
    ApplyFieldsDescription(cdsPrintingTail, cdsTailFieldsDescr);
}

} // namespace brenvik
