#include "appserver/AppDatabase.h"

#include "appserver/Schema.h"
#include "platform/core/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik::appserver {

namespace {

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("brenvik-appserver-%1").arg(++counter);
}

using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;

// The file an AppDatabase checked before it opens it, while it opens it.
struct ExpectedFile {
    QByteArray path;
    FileIdentity file;
};
thread_local const ExpectedFile* t_expected = nullptr;

// Whether SQLite may open what the descriptor (opened with O_PATH, which reads nothing and whose
// closing drops no lock) shows at path.
bool mayOpen(const char* path, int look) {
    struct stat st {};
    if (::fstat(look, &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    const FileIdentity file{st.st_dev, st.st_ino};
    // A named pipe would block and a socket never ends; SQLite reads /dev/urandom and syncs folders.
    // A file swapped for the one checked is not that file. A file this process holds under another name
    // ("-shm" linked in as a database) is not opened again: closing it would drop every lock the
    // process holds on it.
    const bool usable = (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode)) &&
                        !(t_expected && t_expected->path == path && !(t_expected->file == file)) &&
                        !heldByThisProcess(file, path, look);
    errno = EACCES;
    return usable;
}

// Every file SQLite opens in this process: a link at the end of the name is refused, a named pipe
// answers at once, and the file is looked at before it is opened, then opened as it was looked at.
int guardedOpen(const char* path, int flags, int mode) {
    flags |= O_NONBLOCK | O_NOFOLLOW;
    if (flags & O_EXCL)
        return systemOpen(path, flags, mode); // a new file: none held
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int look = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (look < 0) {
            if (errno != ENOENT || !(flags & O_CREAT))
                return -1;
            const int made = systemOpen(path, flags | O_EXCL, mode);
            if (made >= 0 || errno != EEXIST)
                return made;
            continue; // made by someone else meanwhile: look at it
        }
        int fd = -1;
        if (mayOpen(path, look)) {
            char same[32];
            std::snprintf(same, sizeof same, "/proc/self/fd/%d", look);
            fd = systemOpen(same, flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW), mode);
        }
        const int error = errno;
        ::close(look);
        errno = error;
        return fd;
    }
    errno = EAGAIN;
    return -1;
}

int (*systemFullPathname)(sqlite3_vfs*, const char*, int, char*) = nullptr;

// As SQLITE_OPEN_NOFOLLOW, which Qt's driver does not pass: a name with a link in it is refused rather
// than resolved before the open, where no check would see what it leads to.
int fullPathnameWithoutLinks(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    const int rc = systemFullPathname(vfs, name, size, out);
    return rc == SQLITE_OK_SYMLINK ? SQLITE_CANTOPEN_SYMLINK : rc;
}

// The system's file layer with the two changes above, made the default of this process.
void guardSqliteOpens() {
    static std::once_flag once;
    std::call_once(once, [] {
        static sqlite3_vfs guarded;
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !vfs->xFullPathname)
            throw Exception(QStringLiteral("SQLite lets no one set how it opens files"));
        systemOpen = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        if (!systemOpen || vfs->xSetSystemCall(
                               vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&guardedOpen)) != SQLITE_OK)
            throw Exception(QStringLiteral("SQLite lets no one set how it opens files"));
        guarded = *vfs;
        guarded.zName = "brenvik-unix";
        systemFullPathname = vfs->xFullPathname;
        guarded.xFullPathname = &fullPathnameWithoutLinks;
        if (sqlite3_vfs_register(&guarded, 1) != SQLITE_OK)
            throw Exception(QStringLiteral("SQLite lets no one set how it opens files"));
    });
}

// The path with its folder's links resolved: SQLite then refuses only a link at its end.
QString withoutFolderLinks(const QString& path) {
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
}

sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 || !handle.isValid())
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw Exception(QStringLiteral("%1: %2").arg(what, error.text()));
}

} // namespace

AppDatabase::AppDatabase(const QString& path, OpenMode mode, int busyTimeoutMs,
                         std::optional<FileIdentity> checked)
    : m_path(withoutFolderLinks(path)), m_connectionName(nextConnectionName()) {
    guardSqliteOpens();
    const ExpectedFile expected{QFile::encodeName(m_path), checked.value_or(FileIdentity{})};
    const QFileInfo file(m_path);
    const QString name = file.fileName();
    const bool existed = file.exists();
    if (existed && !file.isFile())
        throw Exception(QStringLiteral("%1 is not a database file").arg(name));
    if (!existed && mode != OpenMode::CreateIfMissing)
        throw Exception(QStringLiteral("Database file %1 does not exist").arg(name));
    // Readable by the owner only: the users' stored passwords are the credentials themselves. SQLite
    // gives the "-wal" and "-shm" files the mode of the database file.
    if (!existed) {
        const int fd =
            ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Exception(
                QStringLiteral("Cannot create database file %1: %2").arg(name, qt_error_string(errno)));
        ::close(fd);
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(busyTimeoutMs, 0));
    if (mode != OpenMode::ReadOnly) {
        m_db.setDatabaseName(m_path);
    } else if (QFileInfo::exists(m_path + QStringLiteral("-shm"))) {
        // In use in WAL mode by another program: read through the users' shared index, which stays as
        // it is.
        m_db.setDatabaseName(m_path);
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    } else {
        // No one has it open in WAL mode. Opened read-only as it stands, SQLite would leave a "-shm"
        // (and perhaps an empty "-wal") beside it; as immutable it reads the file alone, which then
        // holds everything. Decided from the names alone: the file is opened by SQLite only.
        QUrl uri = QUrl::fromLocalFile(file.absoluteFilePath());
        uri.setQuery(QStringLiteral("immutable=1"));
        m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    }
    m_db.setConnectOptions(options);
    // What is opened is what was checked: the file is read as that file or not at all.
    struct Expecting {
        explicit Expecting(const ExpectedFile* e) { t_expected = e; }
        ~Expecting() { t_expected = nullptr; }
    } expecting(checked ? &expected : nullptr);
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        fail(QStringLiteral("Cannot open database %1").arg(name), error);
    }
    try {
        // A file that is not ours is refused before anything is written to it.
        bool ours = false;
        try {
            ours = existed && hasSchema(*this);
        } catch (const Exception& e) {
            throw Exception(
                QStringLiteral("%1 cannot be read as a database of this server (%2)").arg(name, e.Message()));
        }
        if (!ours && mode != OpenMode::CreateIfMissing)
            throw Exception(QStringLiteral("%1 is not a database of this server").arg(name));
        if (mode != OpenMode::ReadOnly) {
            // WAL lets the command-line tools add queue rows while the server reads.
            run(QStringLiteral("PRAGMA journal_mode=WAL"));
            run(QStringLiteral("PRAGMA foreign_keys=ON"));
        }
        if (!ours)
            createSchema(*this);
    } catch (...) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

AppDatabase::~AppDatabase() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlQuery AppDatabase::run(const QString& sql, const std::vector<QVariant>& binds) {
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(QStringLiteral("SQL error"), query.lastError());
    for (const QVariant& value : binds)
        query.addBindValue(value);
    if (!query.exec())
        fail(QStringLiteral("SQL error"), query.lastError());
    return query;
}

QVariant AppDatabase::scalar(const QString& sql, const std::vector<QVariant>& binds) {
    QSqlQuery query = run(sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

std::optional<QString> AppDatabase::findTable(const QString& name) {
    const QVariant found = scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                 "name = ? COLLATE NOCASE"),
                                  {name});
    if (found.isNull())
        return std::nullopt;
    return found.toString();
}

QStringList AppDatabase::columns(const QString& table) {
    // The name comes from sqlite_master, so it is safe to quote here.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QSqlQuery query = run(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    QStringList names;
    while (query.next())
        names << query.value(1).toString();
    return names;
}

QStringList AppDatabase::readableTables() {
    QSqlQuery query = run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                         "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> ? COLLATE "
                                         "NOCASE AND name <> ? COLLATE NOCASE"),
                          {QString::fromLatin1(kUsersTable), QString::fromLatin1(kClientLoginsTable)});
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

void AppDatabase::setBusyTimeout(int ms) {
    run(QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(ms, 0)));
}

void AppDatabase::leaveWalToOthers() {
    sqlite3* handle = handleOf(m_db);
    if (!handle || sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
        throw Exception(
            QStringLiteral("Cannot keep the WAL of %1 on closing").arg(QFileInfo(m_path).fileName()));
}

void AppDatabase::transaction() {
    try {
        run(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Cannot begin a transaction: %1").arg(e.Message()));
    }
}

void AppDatabase::commit() {
    if (!m_db.commit())
        fail(QStringLiteral("Cannot commit"), m_db.lastError());
}

void AppDatabase::rollback() {
    m_db.rollback();
}

} // namespace brenvik::appserver
