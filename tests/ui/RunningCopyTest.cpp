#include "agent/ui/RunningCopy.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using brenvik::ui::RunningCopy;

namespace {

// Sets an environment variable for the test's time.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// What the running copy says to a caller that sends these bytes, once it has closed the call.
QByteArray call(const QString& socketPath, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    EXPECT_TRUE(socket.waitForConnected(10000));
    socket.write(bytes);
    QByteArray answer;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        30000))
        << "the running copy kept the call open";
    return answer + socket.readAll();
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// The running copy holds a private lock that a second claim from the same folder finds taken, and
// answers only the one request a later start sends: anything else, or nothing, is dropped.
TEST(RunningCopyTest, OnlyTheFirstClaimRunsAndOnlyTheShowRequestIsAnswered) {
    brenvik::test::TempProgramFolder folder;
    RunningCopy copy(folder.iniPath());
    QSignalSpy shows(&copy, &RunningCopy::showRequested);
    ASSERT_TRUE(copy.Claim());
    EXPECT_EQ(modeOf(copy.LockPath()), 0600u);
    EXPECT_FALSE(RunningCopy(folder.iniPath()).Claim());
    ASSERT_FALSE(copy.SocketPath().isEmpty());

    EXPECT_EQ(call(copy.SocketPath(), "junk!"), "");
    EXPECT_EQ(call(copy.SocketPath(), ""), ""); // dropped after a while
    EXPECT_EQ(shows.count(), 0);
    EXPECT_EQ(call(copy.SocketPath(), "show\n"), "shown\n");
    EXPECT_EQ(shows.count(), 1);
}

// Whatever holds the socket's name when the copy starts (a socket left by a crash, one of another
// program of the user's) neither keeps it from running nor from answering.
TEST(RunningCopyTest, ASocketAlreadyUnderTheNameIsTakenOver) {
    brenvik::test::TempProgramFolder folder;
    RunningCopy copy(folder.iniPath());
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(copy.SocketPath()));
    QSignalSpy shows(&copy, &RunningCopy::showRequested);
    ASSERT_TRUE(copy.Claim());
    EXPECT_EQ(call(copy.SocketPath(), "show\n"), "shown\n");
    EXPECT_EQ(shows.count(), 1);
}

// A folder that others can enter or that is not the user's (a session folder left open, a folder
// someone else made in /tmp under the program's name) never holds the socket: the copy runs
// without it, and a later start still ends at once.
TEST(RunningCopyTest, AFolderOthersCanEnterIsNeverUsedForTheSocket) {
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    QTemporaryDir temp;
    const ScopedEnvironment tmp("TMPDIR", QFile::encodeName(temp.path()));
    brenvik::test::TempProgramFolder folder;

    // The program's own folder in /tmp, made private.
    EXPECT_EQ(QFileInfo(RunningCopy(folder.iniPath()).SocketPath()).absolutePath(),
              temp.filePath(QStringLiteral("brenvik-%1").arg(geteuid())));
    EXPECT_EQ(modeOf(temp.filePath(QStringLiteral("brenvik-%1").arg(geteuid()))), 0700u);

    // Someone else's in its place.
    const QString theirs = temp.filePath(QStringLiteral("brenvik-%1").arg(geteuid()));
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    }
    RunningCopy copy(folder.iniPath());
    EXPECT_EQ(copy.SocketPath(), "");
    EXPECT_TRUE(copy.Claim());
    RunningCopy later(folder.iniPath());
    EXPECT_FALSE(later.Claim());
    EXPECT_FALSE(later.AskToShow());
    EXPECT_TRUE(QDir(theirs).isEmpty());
}

// A lock left behind by a copy that is gone is taken over, even when the pid written in it belongs
// to a live process of the program's name by now (after a restart of the computer: even this one).
TEST(RunningCopyTest, ALockLeftBehindIsTakenOverEvenWhenItsPidLivesAgain) {
    brenvik::test::TempProgramFolder folder;
    QByteArray left;
    {
        RunningCopy gone(folder.iniPath());
        ASSERT_TRUE(gone.Claim());
        QFile lock(gone.LockPath());
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        left = lock.readAll();
    }
    RunningCopy copy(folder.iniPath());
    QFile lock(copy.LockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(left); // this process's pid and name, and no one holding it
    lock.close();
    EXPECT_TRUE(copy.Claim());
    EXPECT_FALSE(RunningCopy(folder.iniPath()).Claim());
}

// Copies started at the same moment, again and again, each round after the last running copy was
// killed outright: exactly one of them runs each time, however their claims interleave.
TEST(RunningCopyTest, OfCopiesStartedAtOnceAfterACrashExactlyOneRuns) {
    brenvik::test::TempProgramFolder folder;
    const QString iniPath = folder.iniPath();
    constexpr int kRounds = 100;
    constexpr int kCopies = 12;
    for (int round = 0; round < kRounds; ++round) {
        // go: all claim once the parent closes it; end: all end once every claim is counted.
        int go[2];
        int end[2];
        int results[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(end), 0);
        ASSERT_EQ(::pipe(results), 0);
        std::vector<pid_t> copies;
        for (int i = 0; i < kCopies; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                ::close(end[1]);
                char byte;
                (void)!::read(go[0], &byte, 1);
                ::usleep(useconds_t((i * 7919 + round * 104729) % 3000)); // a little spread
                RunningCopy copy(iniPath);
                byte = copy.Claim() ? '1' : '0';
                (void)!::write(results[1], &byte, 1);
                (void)!::read(end[0], &byte, 1);
                ::_exit(0); // as if killed: nothing cleaned up
            }
            copies.push_back(pid);
        }
        ::close(go[0]);
        ::close(end[0]);
        ::close(results[1]);
        ::close(go[1]);
        int claims = 0;
        int running = 0;
        char claimed;
        while (claims < kCopies && ::read(results[0], &claimed, 1) == 1) {
            ++claims;
            running += claimed == '1';
        }
        ::close(end[1]);
        ::close(results[0]);
        for (const pid_t pid : copies)
            ::waitpid(pid, nullptr, 0);
        ASSERT_EQ(claims, kCopies);
        ASSERT_EQ(running, 1) << "round " << round;
    }
    QLocalServer::removeServer(RunningCopy(iniPath).SocketPath()); // the last copy's, left as by a crash
}

// Root starting the program in a user's folder (say, by sudo) leaves the lock file the folder
// user's, so that the user's later copies still keep each other out.
TEST(RunningCopyTest, ALockMadeByRootStaysTheFolderUsers) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    brenvik::test::TempProgramFolder folder;
    const QByteArray folderPath = QFile::encodeName(QFileInfo(folder.iniPath()).absolutePath());
    ASSERT_EQ(::chown(folderPath.constData(), 65534, 65534), 0);
    { ASSERT_TRUE(RunningCopy(folder.iniPath()).Claim()); }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        bool keptOut = false;
        {
            RunningCopy user(folder.iniPath());
            keptOut = user.Claim() && !RunningCopy(folder.iniPath()).Claim();
        }
        ::_exit(keptOut ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the user's copies no longer keep each other out, 2: not nobody";
}
