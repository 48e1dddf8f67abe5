#include "platform/ini/IniFile.h"

#include "platform/core/Exception.h"
#include "platform/ini/IniText.h"

#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace brenvik {

namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

// Closes the descriptor however the function leaves.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now; false with errno set when the close reported an error (a late write failure).
    bool close() {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

const char kNotRegular[] = "not a regular file (a named pipe, a device or a folder)";

// The file's bytes, or nothing when it is missing, unreadable, not a regular file or too large.
// Opened without blocking, so that a named pipe in its place is refused instead of waited on.
std::optional<QByteArray> readAll(const QString& fileName, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    FileDescriptor fd(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(SystemError(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(SystemError(errno));
    if (!S_ISREG(st.st_mode))
        return fail(QString::fromLatin1(kNotRegular));
    if (st.st_size > IniFile::kMaxFileSize)
        return fail(QStringLiteral("file is larger than %1 bytes").arg(IniFile::kMaxFileSize));
    QByteArray bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(SystemError(errno));
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > IniFile::kMaxFileSize)
            return fail(QStringLiteral("file grew while read"));
    }
}

enum class PathKind { Missing, Regular, Other };

// What the path names, links followed.
PathKind kindOf(const QString& path, struct stat* st = nullptr) {
    struct stat buffer {};
    if (::stat(QFile::encodeName(path).constData(), &buffer) != 0)
        return PathKind::Missing;
    if (st)
        *st = buffer;
    return S_ISREG(buffer.st_mode) ? PathKind::Regular : PathKind::Other;
}

Exception notRegular(const QString& fileName) {
    return Exception(QStringLiteral("Settings file \"%1\" is %2; it is neither read nor written")
                         .arg(fileName, QString::fromLatin1(kNotRegular)));
}

// The file that writes replace: a link is followed, so that the user's file stays where the link
// keeps it. A link to nothing (a share not mounted yet) is refused, not replaced by a new file.
QString writeTarget(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fileName;
    char resolved[PATH_MAX];
    if (::realpath(name.constData(), resolved)) {
        // Root follows a user's link only to that user's own file: the link must not make root
        // rewrite, or make private, a file of the system's.
        struct stat target {};
        if (geteuid() == 0 && st.st_uid != 0 && ::stat(resolved, &target) == 0 && target.st_uid != st.st_uid)
            throw Exception(QStringLiteral("Settings file \"%1\" is a link of user %2's to \"%3\", which is "
                                           "not theirs; as root it is neither read nor written")
                                .arg(fileName)
                                .arg(st.st_uid)
                                .arg(QFile::decodeName(resolved)));
        return QFile::decodeName(resolved);
    }
    if (errno == ENOENT)
        throw Exception(
            QStringLiteral("Settings file \"%1\" is a link to \"%2\", which does not exist (a share "
                           "not mounted yet?); it is neither read nor written")
                .arg(fileName, QFileInfo(fileName).symLinkTarget()));
    throw Exception(QStringLiteral("Settings file \"%1\" is a link that cannot be followed (%2); it is "
                                   "neither read nor written")
                        .arg(fileName, SystemError(errno)));
}

// Takes the exclusive lock on fd, waiting at most waitMs; errno is set when it fails. The waiting
// itself is the kernel's, so that a writer that locks again and again cannot starve the others.
// A wait that gives up leaves its waiter behind, which drops the lock at once when it comes.
bool lockWithin(int fd, int waitMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK)
        return false;
    struct Wait {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        int error = 0;
    };
    const auto wait = std::make_shared<Wait>();
    // The lock belongs to the open file, which both descriptors share: it stays with fd while fd is
    // open, and goes when the waiter closes the last descriptor after fd was given up.
    const int waiting = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (waiting < 0)
        return false;
    std::thread([wait, waiting] {
        int result;
        while ((result = ::flock(waiting, LOCK_EX)) != 0 && errno == EINTR) {
        }
        const int error = result == 0 ? 0 : errno;
        ::close(waiting);
        const std::lock_guard guard(wait->mutex);
        wait->done = true;
        wait->error = error;
        wait->finished.notify_all();
    }).detach();
    std::unique_lock guard(wait->mutex);
    if (!wait->finished.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return wait->done; })) {
        errno = EWOULDBLOCK;
        return false;
    }
    errno = wait->error;
    return wait->error == 0;
}

// Writers of one settings file, in this process and in others, change it one after another: each
// holds an advisory lock on a private file beside it from its read to its rename. The settings
// file itself cannot carry the lock: the rename replaces it.
class WritersLock {
public:
    static constexpr int kWaitMs = 10000;

    WritersLock(const QString& target, const QString& fileName)
        : m_fd(::open(QFile::encodeName(target + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        const auto fail = [&fileName] {
            throw Exception(QStringLiteral("Cannot lock settings file \"%1\": %2; it was left unchanged")
                                .arg(fileName, SystemError(errno)));
        };
        if (m_fd.get() < 0)
            fail();
        keepOwnerOf(target);
        if (lockWithin(m_fd.get(), kWaitMs))
            return;
        if (errno != EWOULDBLOCK)
            fail();
        throw Exception(QStringLiteral("Settings file \"%1\" is being changed by another program for more "
                                       "than %2 s; it was left unchanged")
                            .arg(fileName)
                            .arg(kWaitMs / 1000));
    }

private:
    // Root writing someone's settings leaves the lock theirs too, so that they can still write.
    void keepOwnerOf(const QString& target) {
        struct stat settings {};
        if (geteuid() == 0 && ::stat(QFile::encodeName(target).constData(), &settings) == 0 &&
            (settings.st_uid != 0 || settings.st_gid != 0))
            (void)::fchown(m_fd.get(), settings.st_uid, settings.st_gid);
    }

    FileDescriptor m_fd; // closing it releases the lock
};

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A settings file of the user's own that others may read or change is made the user's alone; a
// file that belongs to someone else (shared on purpose) is left as it is. One that cannot be read
// is refused: the program would otherwise ask for settings it already has and cannot store.
void checkReadableAndMakePrivate(const QString& target, const QString& fileName) {
    FileDescriptor fd(::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        throw Exception(
            QStringLiteral("Cannot read settings file \"%1\" (%2); it is neither read nor written")
                .arg(fileName, SystemError(errno)));
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) != 0)
        (void)::fchmod(fd.get(), st.st_mode & 0700);
}

} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

IniText IniFile::load() const {
    // A link that writes refuse to follow is not read either.
    QString target;
    try {
        target = writeTarget(m_fileName);
    } catch (const Exception&) {
        return IniText::parse(QByteArray());
    }
    const auto bytes = readAll(target, nullptr);
    return IniText::parse(bytes.value_or(QByteArray()));
}

IniText IniFile::loadForWrite(const QString& target) const {
    if (kindOf(target) == PathKind::Missing)
        return IniText::parse(QByteArray());
    QString error;
    const auto bytes = readAll(target, &error);
    if (!bytes)
        throw Exception(QStringLiteral("Cannot read settings file \"%1\" (%2); it was left unchanged")
                            .arg(m_fileName, error));
    return IniText::parse(*bytes);
}

void IniFile::change(const std::function<bool(IniText&)>& edit) {
    const QString target = writeTarget(m_fileName);
    const WritersLock lock(target, m_fileName);
    IniText text = loadForWrite(target);
    if (edit(text))
        save(text, target);
}

void IniFile::save(const IniText& text, const QString& target) {
    struct stat existing {};
    const PathKind kind = kindOf(target, &existing);
    if (kind == PathKind::Other)
        throw notRegular(m_fileName);
    const bool exists = kind == PathKind::Regular;
    if (exists && ::access(QFile::encodeName(target).constData(), W_OK) != 0)
        throw Exception(
            QStringLiteral("Settings file \"%1\" cannot be written: %2").arg(m_fileName, SystemError(errno)));

    // The whole new text goes into a private file beside it (mkstemp makes it 0600, whatever the
    // umask), reaches the disk, and only then takes the old file's place: a full disk or a crash
    // leaves the old file as it was.
    QByteArray tempName = QFile::encodeName(target) + ".XXXXXX";
    FileDescriptor fd(::mkstemp(tempName.data()));
    if (fd.get() < 0)
        throw Exception(QStringLiteral("Cannot create a temporary file for \"%1\": %2")
                            .arg(m_fileName, SystemError(errno)));
    const auto fail = [&](const QString& step) {
        const int error = errno;
        ::unlink(tempName.constData());
        throw Exception(
            QStringLiteral("%1 \"%2\": %3; it was left unchanged").arg(step, m_fileName, SystemError(error)));
    };
    ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    // Root rewriting someone's settings leaves them theirs.
    if (exists && geteuid() == 0 && (existing.st_uid != 0 || existing.st_gid != 0))
        if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0)
            fail(QStringLiteral("Cannot keep the owner of settings file"));
    if (!writeAll(fd.get(), text.toBytes()))
        fail(QStringLiteral("Cannot write settings file"));
    if (::fsync(fd.get()) != 0)
        fail(QStringLiteral("Cannot write settings file"));
    if (!fd.close())
        fail(QStringLiteral("Cannot write settings file"));
    if (::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        fail(QStringLiteral("Cannot replace settings file"));
    // The rename itself reaches the disk with its folder.
    FileDescriptor folder(::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return load().value(section, key).value_or(def);
}

bool IniFile::parseInteger(const QString& text, int32_t* out) {
    bool ok = false;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        const QStringView digits = QStringView(text).mid(2);
        // Up to eight hexadecimal digits, read as the 32-bit pattern they spell.
        if (digits.size() > 8)
            return false;
        for (const QChar c : digits)
            if (c.unicode() > 0x7f || !std::isxdigit(c.unicode()))
                return false;
        const uint v = digits.toUInt(&ok, 16);
        if (ok)
            *out = static_cast<int32_t>(v);
        return ok;
    }
    const int v = text.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t def) const {
    const auto text = load().value(section, key);
    int32_t v = def;
    if (text && parseInteger(*text, &v))
        return v;
    return def;
}

bool IniFile::SectionExists(const QString& section) const {
    return load().sectionExists(section);
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return load().value(section, key).has_value();
}

QStringList IniFile::ReadSection(const QString& section) const {
    return load().keys(section);
}

QStringList IniFile::ReadSections() const {
    return load().sections();
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    change([&](IniText& text) {
        text.setValue(section, key, value);
        return true;
    });
}

void IniFile::WriteInteger(const QString& section, const QString& key, int32_t value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::EraseSection(const QString& section) {
    change([&](IniText& text) {
        if (!text.sectionExists(section))
            return false;
        text.eraseSection(section);
        return true;
    });
}

void IniFile::PrepareForUse() {
    const QString target = writeTarget(m_fileName);
    switch (kindOf(target)) {
    case PathKind::Missing:
        change([](IniText&) { return true; });
        break;
    case PathKind::Other:
        throw notRegular(m_fileName);
    case PathKind::Regular:
        checkReadableAndMakePrivate(target, m_fileName);
        break;
    }
}

} // namespace brenvik
