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
#include <QDir>
#include <QTimer>
#include <cstdio>

namespace {

// Lets the window reach the screen, then saves it.
void save(QWidget& window, const QString& path) {
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    if (!window.grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
    else
        std::printf("%s\n", qUtf8Printable(path));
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

    {
        brenvik::ui::TfMainFrom window(dm, host, iniPath, true);
        host.SetMainWindow(&window);
        save(window, out.filePath("main-window.png"));
        host.SetMainWindow(nullptr);
    }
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
        brenvik::ui::TfReconnect dialog({[] { return false; }, [] { return 0; }});
        QTimer::singleShot(0, &dialog, [&] {
            // After the first failed attempt the dialog waits for its retry.
            QTimer::singleShot(200, &dialog, [&] {
                save(dialog, out.filePath("reconnect-dialog.png"));
                dialog.done(0);
            });
        });
        dialog.exec();
    }
    brenvik::ErrorLog::CloseLogFile();
    return 0;
}
