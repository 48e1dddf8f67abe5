#include "agent/ui/RunningCopy.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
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

// A lock left behind by a copy that is gone is taken over, even when the copy's process number
// lives on in another program: here the copy's own process turned into another program (exec),
// nothing cleaned up, so the lock file stays and its pid is alive and no copy of ours.
TEST(RunningCopyTest, ALockLeftBehindIsTakenOverEvenWhenItsPidLivesAgain) {
    brenvik::test::TempProgramFolder folder;
    int claimed[2]; // the copy's answer, then its end at the exec (the pipe closes on exec)
    int input[2];   // the other program's input: it runs until the test closes it
    ASSERT_EQ(::pipe2(claimed, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe(input), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(claimed[0]);
        ::close(input[1]);
        RunningCopy gone(folder.iniPath());
        const char byte = gone.Claim() ? '1' : '0';
        (void)!::write(claimed[1], &byte, 1);
        ::dup2(input[0], STDIN_FILENO);
        ::execlp("cat", "cat", nullptr);
        ::_exit(127);
    }
    ::close(claimed[1]);
    ::close(input[0]);
    char byte = 0;
    ASSERT_EQ(::read(claimed[0], &byte, 1), 1);
    EXPECT_EQ(byte, '1') << "the copy did not run";
    EXPECT_EQ(::read(claimed[0], &byte, 1), 0) << "no exec";
    ::close(claimed[0]);
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(comm.readAll().trimmed(), "cat") << "the pid is not another program's";

    RunningCopy copy(folder.iniPath());
    EXPECT_TRUE(QFileInfo::exists(copy.LockPath())) << "no lock left behind";
    EXPECT_TRUE(copy.Claim());
    EXPECT_FALSE(RunningCopy(folder.iniPath()).Claim());
    ::close(input[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cat did not run";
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

// Whether a copy of the user uid started from the folder of iniPath runs, asked in a child process:
// 0 when it runs, 1 when it is kept out, 2 when the child could not become that user. A copy that
// runs ends as it would (removing its lock) unless killed is true (its lock then stays, unheld).
// With hold (a pipe), a copy that runs stays until the pipe's writing end is closed, and its pid is
// returned as soon as it runs (-1 when it does not).
int StartAs(uid_t uid, const QString& iniPath, bool killed = false, const int* hold = nullptr) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (hold)
            ::close(hold[1]);
        if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(2);
        bool runs = false;
        {
            RunningCopy copy(iniPath);
            runs = copy.Claim();
            char byte = runs ? '1' : '0';
            (void)!::write(ready[1], &byte, 1);
            if (runs && hold)
                (void)!::read(hold[0], &byte, 1);
            if (killed)
                ::_exit(runs ? 0 : 1);
        }
        ::_exit(runs ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool runs = child > 0 && ::read(ready[0], &byte, 1) == 1 && byte == '1';
    ::close(ready[0]);
    if (hold && runs)
        return int(child);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || hold)
        return -1;
    return WEXITSTATUS(status);
}

// Root starting the program in a user's folder (say, by sudo) and killed there leaves the lock file
// the folder user's, so that the user's later copies still keep each other out.
TEST(RunningCopyTest, ALockMadeByRootStaysTheFolderUsers) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    brenvik::test::TempProgramFolder folder;
    const QByteArray folderPath = QFile::encodeName(QFileInfo(folder.iniPath()).absolutePath());
    ASSERT_EQ(::chown(folderPath.constData(), 65534, 65534), 0);
    ASSERT_EQ(StartAs(0, folder.iniPath(), true), 0);
    ASSERT_TRUE(QFileInfo::exists(RunningCopy(folder.iniPath()).LockPath()));

    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const int user = StartAs(65534, folder.iniPath(), false, hold);
    ASSERT_GT(user, 0);
    EXPECT_EQ(StartAs(65534, folder.iniPath()), 1) << "the user's copies no longer keep each other out";
    ::close(hold[1]);
    ::close(hold[0]);
    ::waitpid(user, nullptr, 0);
}

// In a folder that users share, a copy keeps every other user's out while it runs, and once it has
// ended, another user's copy runs.
TEST(RunningCopyTest, InAFolderUsersShareOneCopyRunsAtATime) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    brenvik::test::TempProgramFolder folder;
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(folder.iniPath()).absolutePath()).constData(), 0777), 0);
    constexpr uid_t kFirst = 54321;
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const int first = StartAs(kFirst, folder.iniPath(), false, hold);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo(RunningCopy(folder.iniPath()).LockPath()).ownerId() == kFirst; }, 30000));
    EXPECT_EQ(StartAs(65534, folder.iniPath()), 1) << "two users' copies ran at once";
    ::close(hold[1]);
    ::close(hold[0]);
    ::waitpid(first, nullptr, 0);
    EXPECT_EQ(StartAs(65534, folder.iniPath()), 0) << "the first user's ended copy still keeps others out";
    QDir().rmdir(QDir::tempPath() + QStringLiteral("/brenvik-%1").arg(kFirst));
}
