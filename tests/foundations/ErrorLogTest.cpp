/*
 * Tests the daily error log. InitErrorLog opens a file named after the date beside the executable,
 * LogMessage and LogError append entries in a fixed layout in the locale's character set, and
 * CloseLogFile ends the run. The fixture builds a temporary root with an "agent" folder for the
 * executable and a "tmp" folder that TMPDIR points to; the log falls back to "tmp" when its own
 * folder cannot be made or its file cannot be appended to. Open injects a clock that always
 * returns kNow, so every time stamp is the same and whole files can be compared byte for byte.
 * TearDown closes the log so that no test leaves a file open for the next.
 */
#include "foundations/ErrLogUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brenvik;

namespace {

// Files are named from this date as yyyyMMdd, so 16 July 2019 gives "20190716.LOG".
const QDate kDay(2019, 7, 16);
const QDateTime kNow(kDay, QTime(9, 30, 5));

// Encodes with the system codec, which is the character set the tests expect the log to use, so
// the expectations hold under any locale.
QByteArray InLocale(const QString& text) {
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds one entry as the log writes it: a time-stamp line, then five labelled lines, each ended
// by CR LF, then a blank line. LogMessage entries carry code 0 and an empty operation and
// description.
QString Entry(const QString& msg, const QString& proc, int code, const QString& oper = {},
              const QString& desc = {}) {
    return QStringLiteral("[16.07.2019 09:30:05] [Error] \r\n[Грешка]: %1\r\n[Процедура]: %2\r\n"
                          "[Код на грешка]: %3\r\n[Операция]: %4\r\n[Описание]: %5\r\n\r\n")
        .arg(msg, proc, QString::number(code), oper, desc);
}

// An executable in a temporary folder; the temporary folder of the log (TMPDIR) is a second one.
class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_savedTmp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir(m_root.path()).mkpath("agent") && QDir(m_root.path()).mkpath("tmp"));
        // TMPDIR is set only after "tmp" exists, so the log's fallback folder is real.
        qputenv("TMPDIR", Path("tmp").toLocal8Bit());
    }
    void TearDown() override {
        ErrorLog::CloseLogFile();
        if (m_savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmp);
    }

    QString Path(const QString& relative) const { return QDir(m_root.path()).filePath(relative); }
    QString Exe() const { return Path("agent/Brenvik.exe"); }
    // The folder is the executable's base name less its last four characters, plus "Log":
    // "Brenvik.exe" gives "BrenvikLog".
    QString DayFile() const { return Path("agent/BrenvikLog/20190716.LOG"); }
    QString TempDayFile() const { return Path("tmp/20190716.LOG"); }
    void Open(const QDate& day = kDay) {
        ErrorLog::InitErrorLog(Exe(), day, [] { return kNow; });
    }

    QTemporaryDir m_root;
    QByteArray m_savedTmp;
};

TEST_F(ErrorLogTest, FolderIsTheExecutableNameLessFourCharactersThenLog) {
    struct Case {
        const char* exe;
        const char* file;
    } cases[] = {
        {"agent/Brenvik.exe", "agent/BrenvikLog/20190716.LOG"},
        {"agent/brenvik", "agent/breLog/20190716.LOG"},
        {"agent/abc", "agent/Log/20190716.LOG"},
    };
    // "brenvik" less four characters leaves "bre", and "abc" is shorter than four, so nothing of
    // it is left and the folder is just "Log".
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorLog::BuildLogFileName(Path(c.exe), kDay), Path(c.file)) << c.exe;
        // BuildLogFileName also creates the folder, not only the name.
        EXPECT_TRUE(QFileInfo(Path(c.file)).dir().exists()) << c.exe;
    }
}

TEST_F(ErrorLogTest, EntriesAreWrittenByteForByteInTheLocaleCharacterSet) {
    Open();
    EXPECT_EQ(ErrorLog::LogFileName(), DayFile());
    LogMessage("Printing Server Started!", "DataModuleCreate");
    // LogError returns 0 on success, and an empty message still produces a full entry.
    EXPECT_EQ(LogError("", "Proc", -3, "", ""), 0);
    // Line breaks inside a value are written as they are, not escaped, so this entry spans extra
    // lines.
    EXPECT_EQ(LogError("два\r\nреда", "", 7, "операция", "описание"), 0);
    const QString expected = Entry("Printing Server Started!", "DataModuleCreate", 0) +
                             Entry("", "Proc", -3) + Entry("два\r\nреда", "", 7, "операция", "описание");
    // Each entry is on disk as soon as the call returns.
    EXPECT_EQ(ReadAll(DayFile()), InLocale(expected));
    // Closing must neither rewrite nor add to what has already been written.
    ErrorLog::CloseLogFile();
    EXPECT_EQ(ReadAll(DayFile()), InLocale(expected));
}

// A hostile text (a server's error message of millions of characters) costs a bounded entry: each value
// keeps 8192 code units, never half a surrogate pair, and says how much was cut.
TEST_F(ErrorLogTest, LongValuesAreCutWithAVisibleMark) {
    Open();
    const QString huge(1000000, QChar(u'ж'));
    // A value of exactly 8192 units is kept whole with no mark.
    const QString exact(8192, QChar(u'a'));
    // The surrogate pair sits at units 8192 and 8193; cutting at 8192 would split it, so the cut
    // falls at 8191 and the two pair units plus "bb" make 4 cut.
    const QString pairAtCut = QString(8191, QChar(u'b')) + QStringLiteral("\U0001F600") + QStringLiteral("bb");
    ASSERT_EQ(LogError(huge, exact, 1, pairAtCut, huge), 0);
    // 1000000 − 8192 = 991808 units are reported as cut.
    const QString cutHuge = QString(8192, QChar(u'ж')) + QStringLiteral(" ... [991808 more characters cut]");
    const QString cutPair = QString(8191, QChar(u'b')) + QStringLiteral(" ... [4 more characters cut]");
    EXPECT_EQ(ReadAll(DayFile()), InLocale(Entry(cutHuge, exact, 1, cutPair, cutHuge)));
}

// Sets the C library's character type to a locale for the life of the object; a locale the system
// lacks is made in a temporary folder when the locale sources are there.
class ScopedCtypeLocale {
public:
    // The locale name is copied into a std::string because the pointer setlocale returns can be
    // overwritten by the next call.
    explicit ScopedCtypeLocale(const char* name) : m_saved(std::setlocale(LC_CTYPE, nullptr)) {
        m_savedLocPath = qgetenv("LOCPATH");
        // If the system already has the locale, nothing more is needed.
        if (std::setlocale(LC_CTYPE, name))
            return;
        const QString made = m_folder.filePath(QString::fromLatin1(name));
        const QStringList parts = QString::fromLatin1(name).split('.');
        // localedef builds the locale from its source and character map, so "bg_BG.CP1251" gives
        // -i bg_BG -f CP1251; a name without a dot passes an empty map. LOCPATH then makes
        // setlocale look in the temporary folder.
        if (QProcess::execute("localedef", {"-i", parts[0], "-f", parts.value(1), made}) == 0) {
            qputenv("LOCPATH", m_folder.path().toLocal8Bit());
            std::setlocale(LC_CTYPE, name);
        }
    }
    // LOCPATH is restored before the saved locale is set again, so that name resolves as it did
    // before.
    ~ScopedCtypeLocale() {
        if (m_savedLocPath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", m_savedLocPath);
        std::setlocale(LC_CTYPE, m_saved.c_str());
    }
    // After a failed setlocale the old name stays current, so Active reports false.
    bool Active(const char* name) const { return std::string(std::setlocale(LC_CTYPE, nullptr)) == name; }

private:
    std::string m_saved;
    QByteArray m_savedLocPath;
    QTemporaryDir m_folder;
};

TEST_F(ErrorLogTest, EntriesFollowAnEightBitLocaleAndAnAsciiLocaleKeepsTheLabelsInUtf8) {
    const QString expected = Entry("Връзката е прекъсната", "DoConnect", 0);
    {
        ScopedCtypeLocale ascii("C");
        Open();
        LogMessage("Връзката е прекъсната", "DoConnect");
        ErrorLog::CloseLogFile();
    }
    // Under the "C" locale the whole entry, labels and Cyrillic message alike, comes out as UTF-8.
    EXPECT_EQ(ReadAll(DayFile()), expected.toUtf8());
    QFile::remove(DayFile());

    ScopedCtypeLocale cp1251("bg_BG.CP1251");
    if (!cp1251.Active("bg_BG.CP1251"))
        GTEST_SKIP() << "no bg_BG.CP1251 locale and no locale sources to make one";
    Open();
    LogMessage("Връзката е прекъсната", "DoConnect");
    ErrorLog::CloseLogFile();
    QStringEncoder cp1251Encoder("windows-1251");
    // Under CP1251 the same entry is written as windows-1251 bytes.
    EXPECT_EQ(ReadAll(DayFile()), cp1251Encoder.encode(expected));
}

TEST_F(ErrorLogTest, TELExceptionWritesItsEntryWhenConstructed) {
    Open();
    {
        // The message constructor gives code 0; the code constructor leaves the message empty and
        // keeps the procedure name.
        TELException byMessage("Connection lost", "DoConnect");
        EXPECT_EQ(byMessage.ErrorCode(), 0);
        EXPECT_EQ(byMessage.Message(), "Connection lost");
        TELException byCode(5, "PrintJob");
        EXPECT_EQ(byCode.ErrorCode(), 5);
        EXPECT_TRUE(byCode.Message().isEmpty());
        EXPECT_EQ(byCode.ProcName, "PrintJob");
    }
    // Both entries are already on disk after the scope ends, because each one was written when its
    // exception was constructed.
    EXPECT_EQ(ReadAll(DayFile()),
              InLocale(Entry("Connection lost", "DoConnect", 0) + Entry("", "PrintJob", 5)));
}

TEST_F(ErrorLogTest, SameDayAppendsNextDayStartsANewFileAndAnEmptyRunLeavesNone) {
    Open();
    LogMessage("first", "A");
    ErrorLog::CloseLogFile();
    // Reopening on the same day appends to the file instead of truncating it.
    Open();
    LogMessage("second", "B");
    ErrorLog::CloseLogFile();
    EXPECT_EQ(ReadAll(DayFile()), InLocale(Entry("first", "A", 0) + Entry("second", "B", 0)));

    Open(kDay.addDays(1));
    const QString nextDay = Path("agent/BrenvikLog/20190717.LOG");
    EXPECT_EQ(ErrorLog::LogFileName(), nextDay);
    EXPECT_TRUE(QFile::exists(nextDay));
    ErrorLog::CloseLogFile();
    // A file that received no entry during its run is removed on close.
    EXPECT_FALSE(QFile::exists(nextDay));
}

TEST_F(ErrorLogTest, ClosedLogRefusesEntries) {
    ErrorLog::CloseLogFile();
    // LogError returns -1 when no log is open, both before any Open and after a close, and no file
    // appears.
    EXPECT_EQ(LogError("x", "y", 1, "", ""), -1);
    Open();
    ErrorLog::CloseLogFile();
    EXPECT_EQ(LogError("x", "y", 1, "", ""), -1);
    EXPECT_FALSE(QFile::exists(DayFile()));
}

TEST_F(ErrorLogTest, FolderThatCannotBeMadeFallsBackToTheTemporaryFolder) {
    // A file in the folder's place makes the folder impossible to create, so the log moves to
    // TMPDIR.
    QFile blocker(Path("agent/BrenvikLog")); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Open();
    EXPECT_EQ(ErrorLog::LogFileName(), TempDayFile());
    LogMessage("m", "p");
    EXPECT_EQ(ReadAll(TempDayFile()), InLocale(Entry("m", "p", 0)));
}

TEST_F(ErrorLogTest, FileThatCannotBeCreatedLeavesTheLogSilent) {
    // The folder exists (through a link), but nothing can be created in /proc.
    ASSERT_TRUE(QFile::link("/proc", Path("agent/BrenvikLog")));
    Open();
    // Here the folder exists but the file cannot be created: the log stays closed, LogError still
    // returns 0, and nothing goes to TMPDIR.
    EXPECT_FALSE(ErrorLog::LogIsOpen());
    EXPECT_EQ(LogError("m", "p", 0, "", ""), 0);
    EXPECT_TRUE(QDir(Path("tmp")).isEmpty());
}

TEST_F(ErrorLogTest, FileThatCannotBeAppendedToIsKeptAndTheTemporaryFolderTakesTheEntries) {
    ASSERT_TRUE(QDir().mkpath(Path("agent/BrenvikLog")));
    QByteArray earlier;
    if (geteuid() == 0) {
        // Permissions do not stop root: a folder under the file's name cannot be appended to either.
        ASSERT_TRUE(QDir().mkpath(DayFile()));
    } else {
        earlier = InLocale(Entry("earlier", "E", 0));
        QFile f(DayFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
        f.close();
        // A read-only file cannot be opened for appending, so new entries go to TMPDIR while the
        // old file and its bytes stay as they were.
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner));
    }
    Open();
    EXPECT_EQ(ErrorLog::LogFileName(), TempDayFile());
    LogMessage("later", "L");
    EXPECT_EQ(ReadAll(TempDayFile()), InLocale(Entry("later", "L", 0)));
    EXPECT_TRUE(QFileInfo::exists(DayFile()));
    // For root, earlier stays empty, and reading a folder also gives empty bytes.
    EXPECT_EQ(ReadAll(DayFile()), earlier);
}

TEST_F(ErrorLogTest, WriteErrorsReturnMinusTwoAndLaterEntriesAreTriedAgain) {
    ASSERT_TRUE(QDir().mkpath(Path("agent/BrenvikLog")));
    // /dev/full can be opened, but every write to it fails, so the log counts as open while each
    // entry returns -2; the second call shows that a failed write does not close the log.
    ASSERT_TRUE(QFile::link("/dev/full", DayFile()));
    Open();
    ASSERT_TRUE(ErrorLog::LogIsOpen());
    EXPECT_EQ(LogError("m", "p", 0, "", ""), -2);
    EXPECT_EQ(LogError("m", "p", 0, "", ""), -2);
}

TEST_F(ErrorLogTest, EntriesFromSeveralThreadsNeverInterleave) {
    Open();
    constexpr int kThreads = 8;
    constexpr int kEntries = 100;
    // The 500-unit filler makes each entry long, so writes from different threads would likely mix
    // if they were not kept apart.
    const QString filler(500, QChar(u'ж'));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &filler] {
            for (int i = 0; i < kEntries; ++i) {
                const QString id = QStringLiteral("%1-%2").arg(t).arg(i);
                LogError("M" + id, "P" + id, i, "O" + id, filler + id);
            }
        });
    for (auto& th : threads)
        th.join();

    QStringDecoder decoder(QStringConverter::System);
    const QString text = decoder.decode(ReadAll(DayFile()));
    // Entries end with a blank line (CR LF CR LF); SkipEmptyParts drops the empty piece after the
    // last one.
    const QStringList entries = text.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), kThreads * kEntries);
    QSet<QString> seen;
    for (const QString& e : entries) {
        const QStringList lines = e.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 6) << e.toStdString();
        // The id has the form "thread-index", such as "3-42"; the part after the dash is the loop
        // index that was logged as the code.
        const QString id = lines[1].mid(QStringLiteral("[Грешка]: M").size());
        const int code = id.section('-', 1).toInt();
        EXPECT_EQ(lines[0], "[16.07.2019 09:30:05] [Error] ");
        EXPECT_EQ(lines[2], "[Процедура]: P" + id);
        EXPECT_EQ(lines[3], "[Код на грешка]: " + QString::number(code));
        EXPECT_EQ(lines[4], "[Операция]: O" + id);
        EXPECT_EQ(lines[5], "[Описание]: " + filler + id);
        seen.insert(id);
    }
    // Each id appears exactly once, so no entry was lost or written twice.
    EXPECT_EQ(seen.size(), kThreads * kEntries);
}

} // namespace
