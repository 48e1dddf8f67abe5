#include "agent/ui/Program.h"

#include "agent/uDM.h"
#include "agent/ui/QuitOnSignals.h"
#include "agent/ui/uMainFrom.h"

#include <QCoreApplication>

namespace brenvik::ui {

Program::Program(QString iniPath, bool trayAvailable)
    : m_iniPath(std::move(iniPath)), m_trayAvailable(trayAvailable), m_host(m_iniPath) {}

int Program::Run() {
    int exitCode = 0;
    // A shutdown's SIGTERM ends the program as a requested end does, with the stop logged.
    QuitOnSignals quitOnSignals([this] { m_host.Terminate(); });
    TDM dm(m_host, m_iniPath);
    m_host.SetDataModule(&dm);
    dm.DataModuleCreate();
    {
        TfMainFrom mainWindow(dm, m_host, m_iniPath, m_trayAvailable);
        m_host.SetMainWindow(&mainWindow);
        // Closing the window is a requested end: a call that waits on the server gives up.
        QObject::connect(
            &mainWindow, &TfMainFrom::closed, &mainWindow, [this] { m_host.Terminate(); },
            Qt::QueuedConnection);
        if (!dm.pblStartMinimized || !m_trayAvailable)
            mainWindow.show();
        if (m_onStarted)
            m_onStarted(dm, mainWindow);
        if (!m_host.Terminated())
            exitCode = QCoreApplication::exec();
        m_host.SetMainWindow(nullptr);
    }
    m_host.SetDataModule(nullptr);
    return exitCode;
}

} // namespace brenvik::ui
