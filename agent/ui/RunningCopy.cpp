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

// QLockFile counts its lock as held while a process of the program's name has the pid written in
// it; after a crash, or a restart of the computer, that pid may belong to another process by now,
// even to this one. The running copy also holds a file lock on the lock file, which the system drops
// with the process: a lock file that nobody holds so is one left behind, and is removed.
bool removeIfLeftBehind(const QString& lockPath) {
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat opened {};
    struct stat named {};
    const bool left = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                      ::lstat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
                      opened.st_ino == named.st_ino && ::unlink(name.constData()) == 0;
    ::close(fd);
    return left;
}

} // namespace

RunningCopy::RunningCopy(const QString& iniPath)
    : m_lock(lockPathFor(iniPath)), m_socketPath(socketPathFor(iniPath)) {
    // The lock is held for the whole run: only a copy that is gone leaves a stale one.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &RunningCopy::answer);
}

RunningCopy::~RunningCopy() {
    m_server.close();
}

bool RunningCopy::Claim() {
    // The lock is there (not: it could not be made at all).
    const auto lockTaken = [this] {
        return m_lock.error() != QLockFile::PermissionError && m_lock.error() != QLockFile::UnknownError;
    };
    const bool locked =
        m_lock.tryLock(0) || (lockTaken() && removeIfLeftBehind(m_lock.fileName()) && m_lock.tryLock(0));
    if (!locked) {
        if (lockTaken())
            return false;
        LogMessage(
            QStringLiteral("Cannot make the lock \"%1\" that keeps a second copy from starting in this "
                           "folder; this copy runs without it")
                .arg(m_lock.fileName()),
            QStringLiteral("RunningCopy.Claim"));
        return true;
    }
    QFile::setPermissions(m_lock.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    listen();
    return true;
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
