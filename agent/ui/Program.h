#pragma once

#include "agent/ui/WindowsDialogHost.h"

#include <QString>
#include <functional>

namespace brenvik {
class TDM;
}

namespace brenvik::ui {

class TfMainFrom;

// The program from start to end, in its order: the claim to be the one running copy of its folder
// (a start that finds another copy running asks it to show its window and ends there, having
// touched neither the settings nor the server), the data module and its start-up (settings,
// dialogs, connection, queue), then the main window, shown at start only when StartMinimized is
// off (or when there is no notification area to hide in, or a later start asked for it), the event
// loop until the window closes or the end was requested, and the data module's stop after the
// window is gone.
class Program {
public:
    Program(QString iniPath, bool trayAvailable);

    // The dialogs of the data module and of the windows.
    WindowsDialogHost& Host() { return m_host; }
    // Called once the main window exists, before the event loop runs (tests act from here).
    void SetOnStarted(std::function<void(TDM&, TfMainFrom&)> onStarted) {
        m_onStarted = std::move(onStarted);
    }

    // Runs the whole program; the event loop's exit code, 0 when it never ran (also for a start that
    // found another copy running).
    int Run();

private:
    QString m_iniPath;
    bool m_trayAvailable;
    WindowsDialogHost m_host;
    std::function<void(TDM&, TfMainFrom&)> m_onStarted;
};

} // namespace brenvik::ui
