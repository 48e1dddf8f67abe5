/*
 * Tests the function that writes and removes a desktop-style autostart entry under the folder
 * named by XDG_CONFIG_HOME. The fixture points that variable at a fresh temporary folder before
 * each test and restores or unsets it afterwards, so entries land only where the test can read
 * them. Each test calls SetAutoStart, then reads the entry back through Entry and Read to compare
 * its bytes or check that it is gone. The tests also pin down which failures raise an Exception
 * and which pass silently.
 */
#include "platform/sysinfo/AutoStart.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brenvik;

namespace {

class AutoStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary folder could not be made, the test stops here, before the environment
        // is changed.
        ASSERT_TRUE(m_config.isValid());
        // qgetenv gives a null array for an unset variable, which lets TearDown tell "unset" apart
        // from "set to empty".
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    void TearDown() override {
        if (m_saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_saved);
    }
    // The entry is named after the program's file name without its folder: "/opt/brenvik/brenvik"
    // gives "<config>/autostart/brenvik.desktop".
    QString Entry(const QString& name) const { return m_config.path() + "/autostart/" + name + ".desktop"; }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        // A missing or unreadable file reads as empty bytes, so a comparison fails instead of the
        // test stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_config;
    QByteArray m_saved;
};

TEST_F(AutoStartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    EXPECT_EQ(AutoStartEntryPath("/opt/brenvik/brenvik"), Entry("brenvik"));
    // Both paths end in "brenvik", so both calls map to the same entry file; the expected contents
    // show that the later call replaces the earlier one.
    SetAutoStart("/opt/old/brenvik", true);
    SetAutoStart("/opt/brenvik/brenvik", true); // overwrites
    EXPECT_EQ(Read(Entry("brenvik")),
              "[Desktop Entry]\nType=Application\nName=brenvik\nExec=/opt/brenvik/brenvik\n");
    SetAutoStart("/opt/brenvik/brenvik", false);
    EXPECT_FALSE(QFile::exists(Entry("brenvik")));
    SetAutoStart("/opt/brenvik/brenvik", false); // absent: nothing happens, nothing raised
}

TEST_F(AutoStartTest, ExecRunsPathsWithBlanksAndSpecialCharactersAsOneProgram) {
    // The expected lines show the escaping: a blank puts the path in quotes, a "$" inside quotes
    // gets two backslashes before it, and a "%" is doubled without quotes.
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/Print Agent/Brenvik.exe", "Exec=\"/opt/Print Agent/Brenvik.exe\""},
        {"/opt/a$b/x", "Exec=\"/opt/a\\\\$b/x\""},
        {"/opt/100%/x", "Exec=/opt/100%%/x"},
    };
    for (const Case& c : cases) {
        SetAutoStart(c.path, true);
        const QString name = QFileInfo(c.path).fileName();
        // Matching the trailing newline makes sure the Exec line ends exactly there; on failure
        // the whole entry is printed.
        EXPECT_TRUE(Read(Entry(name)).contains(QByteArray(c.exec) + '\n')) << Read(Entry(name)).toStdString();
    }
}

TEST_F(AutoStartTest, EntryThatCannotBeWrittenRaises) {
    // Making a folder at the entry's own path makes the file write fail.
    ASSERT_TRUE(QDir().mkpath(Entry("brenvik"))); // a folder in the entry's place
    try {
        SetAutoStart("/opt/brenvik/brenvik", true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'brenvik'");
    }
    SetAutoStart("/opt/brenvik/brenvik", false); // a failed removal is ignored
}

TEST_F(AutoStartTest, UnusableConfigFolderDoesNothing) {
    // A plain file named "file" makes any folder below it impossible to create, so the config
    // folder set next can never exist.
    QFile blocker(m_config.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", (m_config.path() + "/file/config").toLocal8Bit());
    // Both calls must return quietly, because an unusable config folder is not treated as an
    // error.
    EXPECT_NO_THROW(SetAutoStart("/opt/brenvik/brenvik", true));
    EXPECT_NO_THROW(SetAutoStart("/opt/brenvik/brenvik", false));
}

} // namespace
