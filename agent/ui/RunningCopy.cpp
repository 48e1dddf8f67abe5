#include "agent/ui/RunningCopy.h"

#include "foundations/ErrorLog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik::ui {

namespace {

const QByteArray kRequest = QByteArrayLiteral("show\n");
const QByteArray kAnswer = QByteArrayLiteral("shown\n");
constexpr int kRequestWaitMs = 5000; // a caller that says nothing is dropped after this

QString lockPathFor(const QString& iniPath) {
    const QFileInfo ini(iniPath);
    return ini.absolutePath() + QLatin1Char('/') + ini.completeBaseName() + QStringLiteral(".running.lock");
}

// A folder of this user's that no one else may enter, or empty when there is none: the session's
// runtime folder, else one of the program's own in the temporary folder. A folder someone else made
// in its place is not used.
QString privateFolder() {
    const auto isPrivate = [](const QString& path) {
        struct stat st {};
        return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
               S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivate(runtime))
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/brenvik-%1").arg(geteuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return isPrivate(own) ? own : QString();
}

// The socket's path, named from the program's folder (hashed: a socket's path is short).
QString socketPathFor(const QString& iniPath) {
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    const QString programFolder = QFileInfo(QFileInfo(iniPath).absolutePath()).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(programFolder), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return folder + QStringLiteral("/brenvik-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
}

// The other end of a local socket is a process of this same user.
bool peerIsThisUser(qintptr socket) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

} // namespace

RunningCopy::RunningCopy(const QString& iniPath)
    : m_lockPath(lockPathFor(iniPath)), m_socketPath(socketPathFor(iniPath)) {
    connect(&m_server, &QLocalServer::newConnection, this, &RunningCopy::answer);
}

RunningCopy::~RunningCopy() {
    m_server.close();
    // Removed while still held: a start that locks the removed file finds it gone from its name and
    // tries again (Claim), so a later copy, even another user's in a shared folder, can make it anew.
    if (m_lockFd >= 0) {
        ::unlink(QFile::encodeName(m_lockPath).constData());
        ::close(m_lockFd);
    }
}

bool RunningCopy::Claim() {
    const QByteArray name = QFile::encodeName(m_lockPath);
    const auto runWithout = [this](int error) {
        LogMessage(
            QStringLiteral("Cannot make the lock \"%1\" that keeps a second copy from starting in this "
                           "folder (%2); this copy runs without it")
                .arg(m_lockPath, QString::fromLocal8Bit(strerror(error))),
            QStringLiteral("RunningCopy.Claim"));
        return true;
    };
    // The file lock goes with the process however it ends: a copy killed outright leaves the file
    // unheld, and the next start locks it.
    for (;;) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            struct stat theirs {};
            if (error != EACCES || ::lstat(name.constData(), &theirs) != 0 || theirs.st_uid == geteuid())
                return runWithout(error);
            LogMessage(
                QStringLiteral("The lock \"%1\" of user %2's copy of the program keeps this start from "
                               "running in this folder; it can be removed when no copy of theirs runs")
                    .arg(m_lockPath)
                    .arg(theirs.st_uid),
                QStringLiteral("RunningCopy.Claim"));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? false : runWithout(error);
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && (::lstat(name.constData(), &named) != 0 ||
                                          locked.st_dev != named.st_dev || locked.st_ino != named.st_ino)) {
            ::close(fd); // removed by a copy that ended meanwhile
            continue;
        }
        if (locked.st_uid == geteuid() && (locked.st_mode & 077) != 0)
            (void)::fchmod(fd, 0600);
        // Root starting the program in a user's folder leaves the lock theirs, so that the user's own
        // copies can still lock it should root's copy be killed.
        struct stat folder {};
        if (geteuid() == 0 &&
            ::stat(QFile::encodeName(QFileInfo(m_lockPath).absolutePath()).constData(), &folder) == 0 &&
            folder.st_uid != 0)
            (void)::fchown(fd, folder.st_uid, folder.st_gid);
        m_lockFd = fd;
        listen();
        return true;
    }
}

void RunningCopy::listen() {
    if (m_socketPath.isEmpty())
        return;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_socketPath))
        return;
    // The lock is ours: a socket in our private folder under this name is one left by a crash.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath))
        LogMessage(QStringLiteral("A later start cannot reach this copy to show its window: %1")
                       .arg(m_server.errorString()),
                   QStringLiteral("RunningCopy.Claim"));
}

void RunningCopy::answer() {
    while (QLocalSocket* caller = m_server.nextPendingConnection()) {
        connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
        if (!peerIsThisUser(caller->socketDescriptor())) {
            caller->abort();
            continue;
        }
        connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
            if (caller->bytesAvailable() < kRequest.size())
                return;
            if (caller->read(kRequest.size()) == kRequest) {
                caller->write(kAnswer);
                caller->flush();
                emit showRequested();
            }
            caller->disconnectFromServer();
        });
        QTimer::singleShot(kRequestWaitMs, caller, [caller] { caller->abort(); });
    }
}

bool RunningCopy::AskToShow() const {
    if (m_socketPath.isEmpty())
        return false;
    const QDeadlineTimer deadline(kAnswerWaitMs);
    // The running copy may only just be starting to listen.
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    if (!peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(kRequest);
    QByteArray reply;
    while (reply.size() < kAnswer.size() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())) &&
            socket.state() != QLocalSocket::ConnectedState)
            break;
        reply += socket.read(kAnswer.size() - reply.size());
    }
    return reply == kAnswer;
}

} // namespace brenvik::ui
