// The program started over an ini file that is unreadable, cut short or full of garbage: it
// starts with the defaults and leaves the file exactly as it was.
#include "ServerChild.h"
#include "agent/uDM.h"
#include "agent/ui/Program.h"
#include "ui/UiTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace brenvik;
using namespace brenvik::test;

namespace {

// Bytes of every kind: NULs, lone carriage returns, brackets and '=' without meaning, invalid
// UTF-8, a line far longer than any real one.
QByteArray garbage() {
    std::mt19937 random(20240611);
    QByteArray bytes;
    for (int i = 0; i < 8192; ++i)
        bytes += char(random() % 256);
    bytes +=
        "\n[Settings\n=\n[]\n\xff\xfe[Sett\xc3ings]\nInterval=\x80\r\r\n" + QByteArray(100000, 'x') + "\n";
    return bytes;
}

QByteArray validIni(int port) {
    return DemoAgentIni(port, "PrinterNo=1\nAutoPrint=0\nStartMinimized=0\n");
}

// What one run of the program saw.
struct ProgramRun {
    QStringList dialogs; // in the order they were shown (all cancelled)
    bool connected = false;
    int interval = 0;
    bool autoPrint = false;
    int printerNo = 0;
    bool startMinimized = false;
    bool minimizeOnX = false;
};

ProgramRun runProgram(const QString& iniPath) {
    ProgramRun run;
    ui::Program program(iniPath, true);
    program.Host().SetDialogHook([&run](QDialog& d) {
        run.dialogs << d.metaObject()->className();
        d.reject();
    });
    program.SetOnStarted([&run, &program](TDM& dm, ui::TfMainFrom&) {
        run.connected = dm.cdsPrintingTail.Active();
        run.interval = dm.tmrGetRecords.Interval();
        run.autoPrint = dm.pblPrintAutomaticly;
        run.printerNo = dm.pblPrinterNo;
        run.startMinimized = dm.pblStartMinimized;
        run.minimizeOnX = dm.pblMinimizeOnX;
        if (!program.Host().Terminated())
            program.Host().Terminate();
    });
    EXPECT_EQ(program.Run(), 0);
    return run;
}

void expectDefaultSettings(const ProgramRun& run) {
    EXPECT_EQ(run.interval, 5000);
    EXPECT_TRUE(run.autoPrint);
    EXPECT_EQ(run.printerNo, 1);
    EXPECT_TRUE(run.startMinimized);
    EXPECT_TRUE(run.minimizeOnX);
}

const QStringList kBothDialogsCancelled{"brenvik::ui::TfPrintSettings", "brenvik::ui::TfSettings"};

class IniDamage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    QByteArray fileBytes() const { return folder.ini(); }

    QTemporaryDir serverDir;
    ServerChild server{serverDir.filePath("server.db")};
    TempProgramFolder folder;
};

} // namespace

TEST_F(IniDamage, GarbageOrAFileCutShortStartsWithDefaultsAndIsLeftAsItWas) {
    const QByteArray valid = validIni(server.port());
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList dialogs;
        bool connects;
        bool defaultSettings; // [Settings] unusable
    };
    const Case cases[] = {
        // Nothing usable: the print settings are asked for, then the server's.
        {"garbage", garbage(), kBothDialogsCancelled, false, true},
        // Cut inside the server's port: the settings hold, the server is asked for.
        {"cut short", valid.left(valid.indexOf("Port=") + 5), {"brenvik::ui::TfSettings"}, false, false},
        // Cut inside the first line.
        {"cut in its first line", valid.left(6), kBothDialogsCancelled, false, true},
        // Usable lines amid garbage: read, and the program starts normally.
        {"garbage around the settings", garbage() + valid + garbage(), {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeIni(c.bytes);
        const ProgramRun run = runProgram(folder.iniPath());
        EXPECT_EQ(run.dialogs, c.dialogs);
        EXPECT_EQ(run.connected, c.connects);
        if (c.defaultSettings)
            expectDefaultSettings(run);
        else
            EXPECT_FALSE(run.autoPrint || run.startMinimized); // as the file says
        EXPECT_TRUE(fileBytes() == c.bytes) << "the ini file was changed";
    }
}

// A folder or a named pipe in the file's place, or a link to nothing (a share not mounted yet):
// start-up stops at once with the reason logged (a pipe is never waited on), no dialog offers
// settings that could not be stored, and the path is left as it was.
TEST_F(IniDamage, APathThatIsNoRegularFileStopsTheStartWithAClearEntry) {
    const QString notRegular =
        QStringLiteral("Settings file \"%1\" is not a regular file (a named pipe, a device "
                       "or a folder); it is neither read nor written");
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        std::function<bool(const QFileInfo&)> intact;
        QString entry; // %1: the settings file, %2: the link's target
    } cases[] = {
        {"folder", [](const QString& path) { return QDir().mkpath(path); },
         [](const QFileInfo& info) { return info.isDir() && QDir(info.filePath()).isEmpty(); }, notRegular},
        {"named pipe",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         [](const QFileInfo& info) {
             struct stat st {};
             return ::stat(QFile::encodeName(info.filePath()).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         },
         notRegular},
        {"link to nothing",
         [](const QString& path) { return QFile::link(path + ".share/Brenvik.ini", path); },
         [](const QFileInfo& info) {
             return info.isSymLink() && info.symLinkTarget() == info.filePath() + ".share/Brenvik.ini" &&
                    !info.exists();
         },
         QStringLiteral("Settings file \"%1\" is a link to \"%2\", which does not exist (a share not mounted "
                        "yet?); it is neither read nor written")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder program;
        ASSERT_TRUE(c.make(program.iniPath()));
        const ProgramRun run = runProgram(program.iniPath());
        EXPECT_TRUE(run.dialogs.isEmpty()) << run.dialogs.join(", ").toStdString();
        EXPECT_FALSE(run.connected);
        const QString entry = QString(c.entry)
                                  .replace("%2", program.iniPath() + ".share/Brenvik.ini")
                                  .replace("%1", program.iniPath());
        EXPECT_EQ(program.proceduresOf(entry), QStringList{"TDM.DataModuleCreate"})
            << program.log().toStdString();
        EXPECT_TRUE(c.intact(QFileInfo(program.iniPath())));
    }
}

TEST_F(IniDamage, AFileWithoutReadPermissionGivesTheDefaultsAndKeepsItsBytes) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: a file without read permission is still readable";
    const QByteArray valid = validIni(server.port());
    folder.writeIni(valid);
    ASSERT_TRUE(QFile::setPermissions(folder.iniPath(), QFileDevice::Permissions()));
    const ProgramRun run = runProgram(folder.iniPath());
    EXPECT_EQ(run.dialogs, kBothDialogsCancelled);
    expectDefaultSettings(run);
    ASSERT_TRUE(QFile::setPermissions(folder.iniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(fileBytes() == valid);
}
