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
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace brenvik::appserver {

namespace {

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("brenvik-appserver-%1").arg(++counter);
}

using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;

int openWithoutWaiting(const char* path, int flags, int mode) {
    return systemOpen(path, flags | O_NONBLOCK | O_NOFOLLOW, mode);
}

// SQLite resolves the links of a name before it opens the file, so only a link made after that is
// refused; O_NONBLOCK changes nothing for a regular file and makes a named pipe answer at once.
void guardSqliteOpens() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall)
            throw Exception(QStringLiteral("SQLite lets no one set how it opens files"));
        systemOpen = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        if (!systemOpen ||
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openWithoutWaiting)) !=
                SQLITE_OK)
            throw Exception(QStringLiteral("SQLite lets no one set how it opens files"));
    });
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

AppDatabase::AppDatabase(const QString& path, OpenMode mode, int busyTimeoutMs)
    : m_path(path), m_connectionName(nextConnectionName()) {
    guardSqliteOpens();
    const QFileInfo file(path);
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
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Exception(
                QStringLiteral("Cannot create database file %1: %2").arg(name, qt_error_string(errno)));
        ::close(fd);
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(busyTimeoutMs, 0));
    if (mode != OpenMode::ReadOnly) {
        m_db.setDatabaseName(path);
    } else if (QFileInfo::exists(path + QStringLiteral("-shm"))) {
        // In use in WAL mode (perhaps by this server): read through the users' shared index, which
        // stays as it is.
        m_db.setDatabaseName(path);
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
