// brenvik-screenshots INI FOLDER: shows each window of the agent, with the settings in INI (whose
// server holds a few queue rows), and saves a picture of each into FOLDER. tools/screenshots.sh
// runs it on a virtual display.
#include "agent/uDM.h"
#include "agent/ui/Application.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/WindowsDialogHost.h"
#include "agent/ui/uMainFrom.h"
#include "agent/ui/uPrintSettings.h"
#include "agent/ui/uReconnect.h"
#include "agent/ui/uSettings.h"
#include "foundations/ErrorLog.h"
#include "platform/report/PrinterDevice.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// What the screen shows in the rectangle, the window manager's frames and panel included.
void saveScreen(const QRect& rect, const QString& path) {
    if (!QGuiApplication::primaryScreen()
             ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
             .save(path))
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
    else
        std::printf("%s\n", qUtf8Printable(path));
}

// Shows the window, waits (bounded) until the window manager has framed and placed it, then saves
// it with its frame as the screen shows it.
void save(QWidget& window, const QString& path) {
    window.show();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() &&
           !(window.windowHandle()->isExposed() && window.frameGeometry().size() != window.size()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QGuiApplication::sync();
    saveScreen(window.frameGeometry(), path);
}

} // namespace

int main(int argc, char** argv) {
    brenvik::ui::Application app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: brenvik-screenshots INI FOLDER\n");
        return 2;
    }
    const QString iniPath = args[1];
    const QDir out(args[2]);
    brenvik::ErrorLog::InitErrorLog(out.filePath("brenvik-screenshots"), QDate::currentDate());

    // Nobody is there to answer: a start that fails says why and goes on instead of waiting.
    brenvik::ui::SetMessageBoxHook([](brenvik::ui::BoxKind, const QString& text) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    });
    brenvik::ui::WindowsDialogHost host(iniPath);
    host.SetDialogHook([](QDialog& dialog) {
        std::fprintf(stderr, "start-up asked for \"%s\"; cancelled\n", qUtf8Printable(dialog.windowTitle()));
        dialog.reject();
    });
    brenvik::TDM dm(host, iniPath);
    host.SetDataModule(&dm);
    dm.DataModuleCreate();
    host.SetDialogHook({});
    dm.tmrGetRecords.SetEnabled(false); // the queue stays as the server holds it
    dm.RefreshTail();

    brenvik::ui::TfMainFrom window(dm, host, iniPath, true);
    host.SetMainWindow(&window);
    save(window, out.filePath("main-window.png"));
    {
        brenvik::ui::TfSettings dialog(iniPath, {});
        save(dialog, out.filePath("server-dialog.png"));
        // The database group as it shows with "Ръчно зададен" and SQL Server authentication.
        dialog.rbUseCustomClick();
        dialog.cbAuthentication->setCurrentIndex(1);
        save(dialog, out.filePath("server-dialog-custom-database.png"));
    }
    {
        brenvik::ui::TfPrintSettings dialog(iniPath, brenvik::TDM::ProgramPath(),
                                            brenvik::PrinterDevice::Global());
        save(dialog, out.filePath("print-settings-dialog.png"));
    }
    {
        // Over the main window in the bottom right corner, after the first failed attempt.
        brenvik::ui::TfReconnect dialog({[] { return false; }, [] { return 0; }}, &window);
        QTimer::singleShot(0, &dialog, [&] {
            QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && !dialog.reconnectTimer().isActive())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            save(dialog, out.filePath("reconnect-dialog.png"));
            // The whole desktop: both windows above the panel.
            saveScreen(dialog.screen()->geometry(), out.filePath("desktop.png"));
            dialog.done(0);
        });
        dialog.exec();
    }
    host.SetMainWindow(nullptr);
    brenvik::ErrorLog::CloseLogFile();
    return 0;
}
