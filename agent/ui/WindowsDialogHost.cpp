#include "agent/ui/WindowsDialogHost.h"

#include "agent/uDM.h"
#include "agent/ui/BusyCursor.h"
#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/uPrintSettings.h"
#include "agent/ui/uReconnect.h"
#include "agent/ui/uSettings.h"
#include "platform/report/PrinterDevice.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace brenvik::ui {

WindowsDialogHost::WindowsDialogHost(QString iniPath) : m_iniPath(std::move(iniPath)) {}

WindowsDialogHost::~WindowsDialogHost() = default;

void WindowsDialogHost::SetDataModule(TDM* dm) {
    m_busyCursor.reset();
    m_dm = dm;
    if (dm)
        m_busyCursor = std::make_unique<BusyCursor>(dm->dsConnection);
}

int WindowsDialogHost::run(QDialog& dialog, bool hooked) {
    // Once the end is requested no dialog opens any more, and the open ones end as cancelled, so
    // an end requested during the start-up's dialogs is not held up by them.
    if (m_terminated)
        return QDialog::Rejected;
    MakeModalToOwner(dialog);
    if (m_dialogHook && hooked)
        QTimer::singleShot(0, &dialog, [this, &dialog] { m_dialogHook(dialog); });
    return dialog.exec();
}

bool WindowsDialogHost::ShowServerSettings() {
    TDM* dm = m_dm;
    DatabaseTestSteps steps{[dm](const QString& host, const QString& port) {
                                dm->dsConnection.setHostName(host);
                                dm->dsConnection.setPort(port.toInt()); // an empty text: no port
                            },
                            [dm](const QString& connectionString, QString& errorMessage) {
                                // A second press while the first test waits for the server.
                                if (dm->dsConnection.CallWaiting())
                                    throw SilentAbort();
                                return dm->ServerMethods().TestDbConnection(connectionString, errorMessage);
                            }};
    TfSettings dialog(m_iniPath, steps, m_mainWindow);
    return run(dialog) == QDialog::Accepted;
}

bool WindowsDialogHost::ShowPrintSettings() {
    TfPrintSettings dialog(m_iniPath, TDM::ProgramPath(), PrinterDevice::Global(), m_mainWindow);
    return run(dialog) == QDialog::Accepted;
}

void WindowsDialogHost::ShowReconnect() {
    TDM* dm = m_dm;
    TfReconnect dialog({[dm] { return dm->SetUpRemoteCon(); },
                        [dm] { return dm->ServerMethods().SetDBCustomConnection(LocalData.ConnString, 1); }},
                       m_mainWindow);
    m_reconnect = &dialog;
    struct Forget {
        TfReconnect*& dialog;
        ~Forget() { dialog = nullptr; }
    } forget{m_reconnect};
    run(dialog);
}

void WindowsDialogHost::RestartReconnect() {
    if (!m_reconnect)
        return;
    m_reconnect->raise();
    m_reconnect->StartOver();
}

void WindowsDialogHost::ShowError(const QString& text) {
    // An end requested while the box is open (a signal at start-up) closes it like a dialog.
    ShowMessageBox(m_mainWindow, BoxKind::Error, text, [this](QDialog& box) { run(box, false); });
}

void WindowsDialogHost::Terminate() {
    m_terminated = true;
    // Every dialog in its modal run shows: the host's own and the boxes that a dialog opens of its
    // own (a check of a field, a connection test). Before the event loop runs, nothing else would
    // end their modal run.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window); box && box->isVisible())
            box->reject();
    // Ends the event loop when it runs; before it runs, the program start sees Terminated().
    if (m_endHolds == 0)
        QCoreApplication::quit();
}

void WindowsDialogHost::ReleaseEnd() {
    if (--m_endHolds == 0 && m_terminated)
        QCoreApplication::quit();
}

void WindowsDialogHost::SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler) {
    ui::SetApplicationExceptionHandler(std::move(handler));
}

} // namespace brenvik::ui
