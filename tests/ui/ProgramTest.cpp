#include "agent/ui/Program.h"
#include "UiTestSupport.h"
#include "agent/uDM.h"
#include "agent/ui/uMainFrom.h"
#include "agent/ui/uPrintSettings.h"
#include "agent/ui/uSettings.h"
#include "foundations/MD5Hex.h"
#include "foundations/TextCodecs.h"

#include <QFile>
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
        folder.writeIni(
            "[Settings]\nComp_Id=1\nBusinessGroup_Id=1\nAutoPrint=0\nUserName=demo\nStartMinimized=" +
            QByteArray::number(startMinimized) +
            "\nUserPassword=" + EncodeText(MD5Hex("demo"), kFormatMIME64).toUtf8() +
            "\n[Server]\nAddress=127.0.0.1\nPort=" + QByteArray::number(server.port()) + "\n");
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
