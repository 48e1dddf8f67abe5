#include "agent/ui/Program.h"

#include "agent/uDM.h"
#include "agent/ui/QuitOnSignals.h"
#include "agent/ui/RunningCopy.h"
#include "agent/ui/uMainFrom.h"
#include "foundations/ErrorLog.h"

#include <QApplication>

namespace brenvik::ui {

Program::Program(QString iniPath, bool trayAvailable)
    : m_iniPath(std::move(iniPath)), m_trayAvailable(trayAvailable), m_host(m_iniPath) {}

int Program::Run() {
    RunningCopy runningCopy(m_iniPath);
    if (!runningCopy.Claim()) {
        // Another copy prints from this folder: this start only brings its window up.
        if (!runningCopy.AskToShow())
            LogMessage(
                QStringLiteral("Another copy of the program runs from this folder (lock \"%1\") and did not "
                               "answer within %2 s; this start ends")
                    .arg(runningCopy.LockPath())
                    .arg(RunningCopy::kAnswerWaitMs / 1000),
                QStringLiteral("Program.Run"));
        return 0;
    }
    // Asked for by a later start: the main window, or while the program is still starting, the
    // dialog it shows and then the main window once it is made.
    TfMainFrom* shownWindow = nullptr;
    bool showWhenMade = false;
    QObject::connect(&runningCopy, &RunningCopy::showRequested, &runningCopy, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->raise();
            dialog->activateWindow();
        }
        if (shownWindow)
            shownWindow->Restore();
        else
            showWhenMade = true;
    });

    int exitCode = 0;
    // A shutdown's SIGTERM ends the program as a requested end does, with the stop logged; a second
    // one ends it at once, and logs the stop and what it leaves undone.
    TDM* dataModule = nullptr;
    QuitOnSignals quitOnSignals([this] { m_host.Terminate(); },
                                [&dataModule] {
                                    if (dataModule)
                                        dataModule->EndAtOnce();
                                });
    TDM dm(m_host, m_iniPath);
    dataModule = &dm;
    m_host.SetDataModule(&dm);
    dm.DataModuleCreate();
    {
        TfMainFrom mainWindow(dm, m_host, m_iniPath, m_trayAvailable);
        m_host.SetMainWindow(&mainWindow);
        // Closing the window is a requested end: a call that waits on the server gives up.
        QObject::connect(
            &mainWindow, &TfMainFrom::closed, &mainWindow, [this] { m_host.Terminate(); },
            Qt::QueuedConnection);
        if (!dm.pblStartMinimized || !m_trayAvailable || showWhenMade)
            mainWindow.show();
        shownWindow = &mainWindow;
        if (m_onStarted)
            m_onStarted(dm, mainWindow);
        if (!m_host.Terminated())
            exitCode = QApplication::exec();
        m_host.SetMainWindow(nullptr);
        shownWindow = nullptr;
    }
    m_host.SetDataModule(nullptr);
    dataModule = nullptr;
    return exitCode;
}

} // namespace brenvik::ui
