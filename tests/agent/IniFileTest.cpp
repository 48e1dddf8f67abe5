#include "platform/ini/IniFile.h"
#include "platform/core/Exception.h"
#include "support/FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using brenvik::IniFile;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

class IniFileTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath("Brenvik.ini"); }
    void put(const QByteArray& bytes) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray contents() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// Runs call in a child process, after setup there. The child's exit code: 0 when call raised an
// error naming part, 1 when it did not raise, 2 when setup failed, 3 when it raised another error.
int RaisesInChild(const std::function<bool()>& setup, const std::function<void()>& call,
                  const QString& part) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (!setup())
            ::_exit(2);
        try {
            call();
        } catch (const brenvik::Exception& e) {
            ::_exit(e.Message().contains(part) ? 0 : 3);
        }
        ::_exit(1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(IniFileTest, ReadsValuesWithoutRegardToCaseAndTrimmed) {
    put("; comment\r\n[Settings]\r\nUserName = ivan \r\n[Server]\r\nAddress=10.0.0.1\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("settings", "USERNAME", "x"), "ivan");
    EXPECT_EQ(ini.ReadString("SERVER", "address", "x"), "10.0.0.1");
    EXPECT_EQ(ini.ReadString("Server", "UserName", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Nothing", "Address", "dflt"), "dflt");
    EXPECT_TRUE(ini.SectionExists("sErVeR"));
    EXPECT_FALSE(ini.SectionExists("dbgTail"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Settings", "Server"}));
    EXPECT_EQ(ini.ReadSection("settings"), QStringList({"UserName"}));
}

TEST_F(IniFileTest, IntegersAsDecimalOrHexElseDefault) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"5", 5},           {"-12", -12},        {"+7", 7},
        {"0x1F", 31},       {"0X1f", 31},        {"0x7FFFFFFF", INT32_MAX},
        {"0xFFFFFFFF", -1}, {"0x", 99},          {"0x1G", 99},
        {"0x0x10", 99},     {"0x123456789", 99}, {"12abc", 99},
        {"", 99},           {"abc", 99},         {"2147483648", 99},
        {"1.5", 99},        {"0x 1", 99},
    };
    for (const Case& c : cases) {
        put(QByteArray("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(IniFile(path()).ReadInteger("S", "K", 99), c.expected) << c.text;
    }
    EXPECT_EQ(IniFile(path()).ReadInteger("S", "Missing", -1), -1);
}

TEST_F(IniFileTest, EveryCallReadsTheFileAgain) {
    IniFile ini(path());
    EXPECT_EQ(ini.ReadInteger("Settings", "Interval", 5), 5);
    put("[Settings]\nInterval=9\n");
    EXPECT_EQ(ini.ReadInteger("Settings", "Interval", 5), 9);
    IniFile other(path());
    other.WriteInteger("Settings", "Interval", 3);
    EXPECT_EQ(ini.ReadInteger("Settings", "Interval", 5), 3);
}

TEST_F(IniFileTest, WriteChangesOnlyItsKeyAndKeepsTheRestByteForByte) {
    const QByteArray before = "; keep me\r\n[Settings]\r\nInterval=5\r\n  odd line without equals\r\n"
                              "\r\n[Server]\r\nAddress=a\xff\xfe\r\n";
    put(before);
    IniFile ini(path());
    ini.WriteString("SETTINGS", "interval", "10");
    EXPECT_EQ(contents(), QByteArray(before).replace("Interval=5", "Interval=10"));

    ini.WriteString("Settings", "AutoPrint", "0"); // new key goes after the section's last key
    EXPECT_EQ(contents(),
              "; keep me\r\n[Settings]\r\nInterval=10\r\nAutoPrint=0\r\n  odd line without equals\r\n"
              "\r\n[Server]\r\nAddress=a\xff\xfe\r\n");

    ini.WriteInteger("dbgTail", "Col1", 42); // new section at the end, same line endings
    EXPECT_TRUE(contents().endsWith("Address=a\xff\xfe\r\n[dbgTail]\r\nCol1=42\r\n"));
    EXPECT_EQ(ini.ReadInteger("DBGTAIL", "col1", 0), 42);
}

TEST_F(IniFileTest, WritesIntoAMissingOrEmptyFileAndAFileWithoutFinalLineBreak) {
    IniFile ini(path());
    ini.WriteString("Settings", "UserName", "Иван");
    EXPECT_EQ(contents(), "[Settings]\nUserName=" + QString("Иван").toUtf8() + "\n");
    EXPECT_EQ(ini.ReadString("Settings", "UserName", ""), "Иван");

    put("[A]\nk=1");
    ini.WriteString("A", "j", "2");
    EXPECT_EQ(contents(), "[A]\nk=1\nj=2\n");
}

TEST_F(IniFileTest, EraseSectionRemovesEveryCopyAndNothingElse) {
    put("[dbgTail]\nA=1;;x\n[Settings]\nB=2\n[DBGTAIL]\nC=3\n");
    IniFile ini(path());
    ini.EraseSection("dbgtail");
    EXPECT_EQ(contents(), "[Settings]\nB=2\n");
    EXPECT_FALSE(ini.SectionExists("dbgTail"));
    ini.EraseSection("NotThere");
    EXPECT_EQ(contents(), "[Settings]\nB=2\n");
}

TEST_F(IniFileTest, GarbageReadsAsDefaultsAndSurvivesAWrite) {
    static const char kGarbage[] = "\x00\x01[\xff\n=x\n]]\n[\n\x00=\x00\n";
    const QByteArray garbage(kGarbage, sizeof kGarbage - 1);
    put(garbage);
    IniFile ini(path());
    EXPECT_EQ(ini.ReadInteger("Settings", "Interval", 5), 5);
    ini.WriteInteger("Settings", "Interval", 7);
    EXPECT_TRUE(contents().startsWith(garbage));
    EXPECT_EQ(ini.ReadInteger("Settings", "Interval", 5), 7);
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    put("[S]\nk=1\n");
    IniFile ini(path());
    EXPECT_THROW(ini.WriteString("S", "k", "a\nb"), brenvik::InvalidOperation);
    EXPECT_THROW(ini.WriteString("S", "a=b", "1"), brenvik::InvalidOperation);
    EXPECT_THROW(ini.WriteString("S]", "k", "1"), brenvik::InvalidOperation);
    EXPECT_THROW(ini.WriteString("S", "", "1"), brenvik::InvalidOperation);
    EXPECT_EQ(contents(), "[S]\nk=1\n");
}

TEST_F(IniFileTest, UnreadableFileReadsAsDefaultsAndIsNotOverwritten) {
    // A folder in the file's place cannot be read nor replaced.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Brenvik.ini"));
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    EXPECT_THROW(ini.WriteString("S", "k", "v"), brenvik::Exception);
}

TEST_F(IniFileTest, AFailedWriteIsReportedWithTheFileName) {
    IniFile ini(m_dir.filePath("no-such-folder/Brenvik.ini"));
    try {
        ini.WriteString("S", "k", "2");
        ADD_FAILURE() << "write into a missing folder succeeded";
    } catch (const brenvik::Exception& e) {
        EXPECT_TRUE(e.Message().contains("no-such-folder/Brenvik.ini")) << e.Message().toStdString();
    }
    EXPECT_THROW(ini.PrepareForUse(), brenvik::Exception);
}

TEST_F(IniFileTest, PrepareForUseMakesAnEmptyFileAndKeepsAnExistingOne) {
    IniFile ini(path());
    ini.PrepareForUse();
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(contents(), "");
    put("[S]\nk=1\n");
    ini.PrepareForUse();
    EXPECT_EQ(contents(), "[S]\nk=1\n");
}

// A write that finds no room raises naming the file and the cause, leaves the old file byte for
// byte and leaves no temporary file beside it: on a file system that is really full (a filled
// tmpfs; mounting needs root) ...
TEST(IniFileOnAFullDisk, AFailedWriteLeavesTheOldFileByteForByte) {
    brenvik::test::FullFileSystem full;
    if (!full.Mounted())
        GTEST_SKIP() << full.Error().toStdString();
    full.MakeRoom();
    const QString path = full.FilePath("Brenvik.ini");
    IniFile ini(path);
    ini.WriteString("Settings", "UserName", "ivan");
    const QByteArray before = ReadFile(path);
    full.Fill();
    try {
        ini.WriteString("Settings", "UserName", "petar");
        ADD_FAILURE() << "a write on a full disk succeeded";
    } catch (const brenvik::Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromLocal8Bit(strerror(ENOSPC))))
            << e.Message().toStdString();
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(full.Files(), (QStringList{"Brenvik.ini", "Brenvik.ini.lock"}));
    EXPECT_EQ(ini.ReadString("Settings", "UserName", ""), "ivan");
}

// ... and under a file-size limit, in a child process so that the limit stays there.
TEST_F(IniFileTest, AWriteOverAFileSizeLimitLeavesTheOldFileByteForByte) {
    put("[Settings]\nUserName=ivan\n");
    const QByteArray before = contents();
    EXPECT_EQ(RaisesInChild(
                  [&] {
                      ::signal(SIGXFSZ, SIG_IGN);
                      const rlimit limit{rlim_t(before.size()), RLIM_INFINITY};
                      return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
                  },
                  [&] {
                      IniFile(path()).WriteString("Settings", "UserName",
                                                  "a name longer than the limit allows");
                  },
                  QString::fromLocal8Bit(strerror(EFBIG))),
              0)
        << "1: the write succeeded, 2: no limit, 3: another error";
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Brenvik.ini", "Brenvik.ini.lock"}));
}

// The file holds password hashes: only its owner may read it, however it was made or found.
TEST_F(IniFileTest, TheFileIsPrivateWhenCreatedAndWhenRewritten) {
    const mode_t umaskBefore = ::umask(022);
    IniFile ini(path());
    ini.PrepareForUse();
    EXPECT_EQ(ModeOf(path()) & 0777, 0600u);
    ASSERT_TRUE(QFile::remove(path()));
    ini.WriteString("S", "k", "1");
    EXPECT_EQ(ModeOf(path()) & 0777, 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    ini.WriteString("S", "k", "2");
    EXPECT_EQ(ModeOf(path()) & 0777, 0600u);
    EXPECT_EQ(contents(), "[S]\nk=2\n");
    ::umask(umaskBefore);
}

// An existing file that others may read is made private before the program uses it, also through
// a link; its text stays as it was.
TEST_F(IniFileTest, AnExistingFileOthersMayReadIsMadePrivateBeforeUse) {
    const QByteArray text = "[Settings]\nUserPassword=x\n";
    put(text);
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0664), 0);
    IniFile(path()).PrepareForUse();
    EXPECT_EQ(ModeOf(path()) & 0777, 0600u);
    EXPECT_EQ(contents(), text);

    const QString linked = m_dir.filePath("linked.ini");
    ASSERT_TRUE(QFile::link(path(), linked));
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    IniFile(linked).PrepareForUse();
    EXPECT_EQ(ModeOf(path()) & 0777, 0600u);
    EXPECT_EQ(contents(), text);
}

// Settings kept elsewhere through a link (a share, a synchronised folder) stay there: writes go to
// the link's target and the link stays a link. A link to nothing (a share not mounted yet) is
// neither written nor created: both raise naming the link, and the link is left as it was.
TEST_F(IniFileTest, ALinkIsWrittenThroughAndALinkToNothingIsRefused) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("share"));
    const QString target = m_dir.filePath("share/Brenvik.ini");
    ASSERT_TRUE(QFile::link(target, path()));
    IniFile ini(path());
    for (const auto& refuse :
         std::vector<std::function<void()>>{[&] { ini.WriteString("S", "k", "1"); },
                                            [&] { ini.EraseSection("S"); }, [&] { ini.PrepareForUse(); }}) {
        try {
            refuse();
            ADD_FAILURE() << "a link to nothing was written";
        } catch (const brenvik::Exception& e) {
            EXPECT_TRUE(e.Message().contains(path()) && e.Message().contains("does not exist"))
                << e.Message().toStdString();
        }
        EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");

    QFile made(target);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly)); // the share is there now
    made.close();
    ini.PrepareForUse();
    ini.WriteString("S", "k", "1");
    ini.WriteString("S", "j", "2");
    EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target);
    EXPECT_EQ(ReadFile(target), "[S]\nk=1\nj=2\n");
    EXPECT_EQ(ModeOf(target) & 0777, 0600u);
}

// An existing file the program may not read (another user's, made private) is refused before use
// and left as it is, rather than read as no settings at all.
TEST_F(IniFileTest, AnExistingFileThatCannotBeReadIsRefusedBeforeUse) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const QByteArray text = "[Settings]\nUserPassword=x\n";
    put(text);
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0); // others may look in
    EXPECT_EQ(RaisesInChild([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; },
                            [&] { IniFile(path()).PrepareForUse(); }, path()),
              0)
        << "1: not refused, 2: could not become nobody, 3: another error";
    EXPECT_EQ(contents(), text);
}

// A link that leads back to itself, directly or through another link, is refused like a link to
// nothing, and stays the link it was rather than becoming an empty settings file.
TEST_F(IniFileTest, ALinkThatLeadsInACircleIsRefusedAndKept) {
    const QString other = m_dir.filePath("other.ini");
    for (const QString& target : {path(), other}) {
        QFile::remove(path());
        QFile::remove(other);
        ASSERT_TRUE(QFile::link(target, path()));
        ASSERT_TRUE(QFile::link(path(), other));
        IniFile ini(path());
        for (const auto& refuse : std::vector<std::function<void()>>{[&] { ini.WriteString("S", "k", "1"); },
                                                                     [&] { ini.PrepareForUse(); }}) {
            try {
                refuse();
                ADD_FAILURE() << "a link in a circle was written";
            } catch (const brenvik::Exception& e) {
                EXPECT_TRUE(e.Message().contains(path())) << e.Message().toStdString();
            }
            EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target);
        }
    }
}

// Root started from a user's folder follows the user's link only to that user's own file: a link
// to a file of the system's (the password list, say) neither makes that file private nor rewrites it.
TEST_F(IniFileTest, RootFollowsAUsersLinkOnlyToThatUsersFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const QString system = m_dir.filePath("system");
    const QString users = m_dir.filePath("users.ini");
    for (const QString& file : {system, users}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[S]\nk=0\n");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(users).constData(), 65534, 65534), 0);
    for (const QString& target : {system, users}) {
        QFile::remove(path());
        ASSERT_TRUE(QFile::link(target, path()));
        ASSERT_EQ(::lchown(QFile::encodeName(path()).constData(), 65534, 65534), 0);
        IniFile ini(path());
        if (target == system) {
            EXPECT_THROW(ini.PrepareForUse(), brenvik::Exception);
            EXPECT_THROW(ini.WriteString("S", "k", "1"), brenvik::Exception);
            EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
            EXPECT_EQ(ModeOf(system) & 0777, 0644u);
            EXPECT_EQ(ReadFile(system), "[S]\nk=0\n");
        } else {
            ini.PrepareForUse();
            ini.WriteString("S", "k", "1");
            EXPECT_EQ(ReadFile(users), "[S]\nk=1\n");
            EXPECT_EQ(QFileInfo(users).ownerId(), 65534u);
        }
    }
}

// Writers at the same time, in two processes (the program and a script, two copies of a dialog),
// change the file one after another: every key that either wrote is there.
TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNoKey) {
    constexpr int kKeys = 200;
    put("[Settings]\nUserName=ivan\n");
    std::vector<pid_t> writers;
    for (const char* section : {"A", "B"}) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            try {
                IniFile ini(path());
                for (int i = 0; i < kKeys; ++i)
                    ini.WriteInteger(section, QStringLiteral("Key%1").arg(i), i);
            } catch (const brenvik::Exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(child);
    }
    for (const pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write raised";
    }
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("Settings", "UserName", ""), "ivan");
    for (const char* section : {"A", "B"}) {
        const QStringList keys = ini.ReadSection(section);
        EXPECT_EQ(keys.size(), kKeys) << section;
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("Key%1").arg(i), -1), i);
    }
}

// A named pipe in the file's place is refused at once (opening it for reading would wait for a
// writer): reads give the defaults, writing and creating raise, and the pipe stays a pipe.
TEST_F(IniFileTest, ANamedPipeIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("Settings", "UserName", "default"), "default");
    EXPECT_FALSE(ini.SectionExists("Settings"));
    try {
        ini.WriteString("Settings", "UserName", "ivan");
        ADD_FAILURE() << "wrote into a named pipe";
    } catch (const brenvik::Exception& e) {
        EXPECT_TRUE(e.Message().contains("not a regular file")) << e.Message().toStdString();
    }
    EXPECT_THROW(ini.PrepareForUse(), brenvik::Exception);
    EXPECT_TRUE(S_ISFIFO(ModeOf(path())));
}

} // namespace
