#include "agent/ui/Program.h"
#include "UiTestSupport.h"
#include "WindowManagerTools.h"
#include "agent/uDM.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/uMainFrom.h"
#include "agent/ui/uPrintSettings.h"
#include "agent/ui/uSettings.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <gtest/gtest.h>

using namespace brenvik;

TEST(ProgramTest, StartWithoutIniAsksForPrintSettingsThenServerAndCancelEndsTheProgram) {
    test::TempProgramFolder folder;
    ui::Program program(folder.iniPath(), true);
    QStringList dialogs;
    program.Host().SetDialogHook([&](QDialog& d) {
        if (qobject_cast<ui::TfPrintSettings*>(&d))
            dialogs << "print settings";
        else if (qobject_cast<ui::TfSettings*>(&d))
            dialogs << "server";
        d.reject();
    });
    bool windowMade = false;
    program.SetOnStarted([&](TDM&, ui::TfMainFrom&) { windowMade = true; });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(dialogs, (QStringList{"print settings", "server"}));
    EXPECT_TRUE(windowMade); // the window is made even when the end was requested
    EXPECT_TRUE(QFile::exists(folder.iniPath()));
    EXPECT_EQ(folder.ini(), "");
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
    EXPECT_TRUE(folder.log().contains("[Процедура]: TDM.SetConnected"));
}

TEST(ProgramTest, NormalStartShowsTheWindowPerStartMinimizedAndStopsInOrder) {
    test::AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    for (const bool startMinimized : {false, true}) {
        test::TempProgramFolder folder;
        folder.writeIni(test::DemoAgentIni(
            server.port(), "AutoPrint=0\nStartMinimized=" + QByteArray::number(startMinimized) + "\n"));
        ui::Program program(folder.iniPath(), true);
        bool shown = true;
        program.SetOnStarted([&](TDM& dm, ui::TfMainFrom& window) {
            shown = window.isVisible();
            EXPECT_TRUE(dm.cdsPrintingTail.Active());
            EXPECT_EQ(folder.proceduresOf("Printing Server Started!"), QStringList{"DataModuleCreate"});
            EXPECT_TRUE(folder.proceduresOf("Printing Server Stoped!").isEmpty());
            window.miExitClick(); // ends the event loop as soon as it runs
        });
        EXPECT_EQ(program.Run(), 0);
        EXPECT_EQ(shown, !startMinimized);
        EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
    }
}

// A shutdown's SIGTERM (or Ctrl+C) ends the program as "Изход" does: the stop is logged and the
// settings stay as they were, both while it runs and while a start-up dialog is open.
TEST(ProgramTest, TermAndIntSignalsEndTheProgramWithItsStop) {
    test::AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    const QByteArray settings = test::DemoAgentIni(server.port(), "AutoPrint=1\n");
    for (const int sig : {SIGTERM, SIGINT}) {
        test::TempProgramFolder folder;
        folder.writeIni(settings);
        // No notification area: the window shows, and its close button would only minimise it.
        ui::Program program(folder.iniPath(), false);
        program.SetOnStarted([&](TDM&, ui::TfMainFrom& window) {
            EXPECT_TRUE(window.isVisible());
            std::raise(sig);
        });
        EXPECT_EQ(program.Run(), 0);
        EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
        EXPECT_EQ(folder.ini(), settings);
    }

    test::TempProgramFolder folder;
    ui::Program program(folder.iniPath(), true);
    QStringList dialogs;
    program.Host().SetDialogHook([&](QDialog& d) {
        dialogs << d.metaObject()->className();
        std::raise(SIGTERM); // the dialog is left open: the signal alone ends it
    });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(dialogs, QStringList{"brenvik::ui::TfPrintSettings"});
    EXPECT_EQ(folder.ini(), "");
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
}

// Nor does a box that a dialog opens of its own (here the print settings' check of an empty field
// at the first start): the end closes it with the dialog.
TEST(ProgramTest, SignalEndsTheProgramWhileADialogShowsItsOwnBox) {
    test::TempProgramFolder folder;
    ui::Program program(folder.iniPath(), true);
    const ui::MessageBoxHook previous = ui::SetMessageBoxHook({}); // the real box
    bool boxShown = false;
    program.Host().SetDialogHook([&](QDialog& d) {
        auto* settings = qobject_cast<ui::TfPrintSettings*>(&d);
        ASSERT_NE(settings, nullptr);
        const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
        test::WhenReady(
            &d, [&] { return box() != nullptr; },
            [&] {
                boxShown = true;
                std::raise(SIGTERM);
                // Should the box outlive the end, it is answered here so that the test ends.
                QTimer::singleShot(10000, &d, [&] {
                    if (QMessageBox* open = box()) {
                        ADD_FAILURE() << "the box is still open after the signal";
                        open->accept();
                    }
                });
            });
        settings->btnOKClick(); // the fields are empty: the box opens over the dialog
    });
    EXPECT_EQ(program.Run(), 0);
    ui::SetMessageBoxHook(previous);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(folder.ini(), "");
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
}

// A window whose close button only minimises must not hold up an end the program asked for:
// "Отказ" in the server dialog after a failed connect from the "Сървър" menu ends the program.
TEST(ProgramTest, CancelInTheServerDialogFromTheMenuEndsTheProgramWhoseWindowOnlyMinimises) {
    test::AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    test::TempProgramFolder folder;
    const QByteArray settings = "AutoPrint=0\nMinimizeOnX=1\n";
    folder.writeIni(test::DemoAgentIni(server.port(), settings));
    ui::Program program(folder.iniPath(), false);
    int serverDialogs = 0;
    program.Host().SetDialogHook([&](QDialog& d) {
        serverDialogs += qobject_cast<ui::TfSettings*>(&d) != nullptr;
        d.reject();
    });
    program.SetOnStarted([&](TDM&, ui::TfMainFrom& window) {
        EXPECT_TRUE(window.isVisible());
        folder.writeIni(test::DemoAgentIni(1, settings)); // nothing listens there
        QTimer::singleShot(0, &window, [&window] { window.miServerClick(); });
    });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(serverDialogs, 2); // the menu's own, then the one after the failed connect
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
}

// A later start of the program from the same folder finds this copy running: it brings this copy's
// window up, whether it was started hidden in the tray or minimised since, and ends by itself
// without connecting or touching the settings. Under a window manager (ui_program_wm_test) the
// window is really mapped and exposed again.
TEST(ProgramTest, ASecondStartShowsTheRunningCopysWindowAndEnds) {
    test::AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    test::TempProgramFolder folder;
    folder.installProgram();
    const QByteArray settings = test::DemoAgentIni(server.port(), "AutoPrint=0\nStartMinimized=1\n");
    folder.writeIni(settings);
    ui::Program program(folder.iniPath(), true);
    program.SetOnStarted([&](TDM&, ui::TfMainFrom& window) {
        EXPECT_FALSE(window.isVisible());
        const auto startAgain = [&](const char* outOfSight) {
            SCOPED_TRACE(outOfSight);
            QProcess again;
            again.start(folder.exePath(), {});
            EXPECT_TRUE(QTest::qWaitFor([&] { return test::shown(window); }, 30000))
                << "the window did not come up: visible " << window.isVisible() << ", minimised "
                << window.isMinimized() << ", exposed " << window.windowHandle()->isExposed() << ", state "
                << int(window.windowHandle()->windowStates());
            ASSERT_TRUE(again.state() == QProcess::NotRunning || again.waitForFinished(30000))
                << "the later start did not end";
            EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
        };
        startAgain("hidden in the tray");
        // Minimised as a user does it (with a tray the window then hides there), and started again
        // once the window manager is done with it.
        const bool desktop = QGuiApplication::platformName() != "offscreen";
        if (desktop)
            test::wm({"-window", QStringLiteral("0x%1").arg(window.winId(), 0, 16), "minimize"});
        else
            window.showMinimized();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !test::shown(window); }, 30000));
        if (desktop)
            test::settle();
        startAgain("minimised");
        window.miExitClick();
    });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(folder.proceduresOf("Printing Server Started!"), QStringList{"DataModuleCreate"})
        << folder.log().toStdString();
    EXPECT_FALSE(folder.log().contains("Program.Run")) << folder.log().toStdString();
    EXPECT_EQ(folder.ini(), settings);
}

// Asked while it is still starting (its first dialog open), the running copy answers at once and
// shows its main window as soon as it is made, though it would start hidden in the tray.
TEST(ProgramTest, ASecondStartDuringTheStartUpShowsTheWindowOnceMade) {
    test::TempProgramFolder folder;
    folder.installProgram();
    ui::Program program(folder.iniPath(), true);
    QProcess again;
    bool ended = false;
    program.Host().SetDialogHook([&](QDialog& d) {
        if (!qobject_cast<ui::TfPrintSettings*>(&d)) {
            d.reject();
            return;
        }
        again.start(folder.exePath(), {});
        ended = QTest::qWaitFor([&] { return again.state() == QProcess::NotRunning; }, 30000) &&
                again.exitStatus() == QProcess::NormalExit && again.exitCode() == 0;
        d.reject();
    });
    bool shown = false;
    program.SetOnStarted([&](TDM& dm, ui::TfMainFrom& window) {
        EXPECT_TRUE(dm.pblStartMinimized);
        shown = window.isVisible();
    });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(ended) << "the later start did not end by itself";
    EXPECT_TRUE(shown);
    EXPECT_EQ(folder.ini(), "");
}

// A copy killed outright leaves its lock behind; the next start takes it over and runs normally.
TEST(ProgramTest, AStartAfterTheRunningCopyWasKilledRunsNormally) {
    test::AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    test::TempProgramFolder folder;
    folder.installProgram();
    folder.writeIni(test::DemoAgentIni(server.port(), "AutoPrint=0\nStartMinimized=0\n"));
    QProcess first;
    first.start(folder.exePath(), {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !folder.proceduresOf("Printing Server Started!").isEmpty(); }, 30000))
        << folder.log().toStdString();
    first.kill();
    ASSERT_TRUE(first.waitForFinished(30000));

    ui::Program program(folder.iniPath(), true);
    bool connected = false;
    program.SetOnStarted([&](TDM& dm, ui::TfMainFrom& window) {
        connected = dm.cdsPrintingTail.Active();
        window.miExitClick();
    });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(connected);
    EXPECT_EQ(folder.proceduresOf("Printing Server Started!"),
              (QStringList{"DataModuleCreate", "DataModuleCreate"}));
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
}
