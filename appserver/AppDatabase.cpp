#include "appserver/AppDatabase.h"

#include "appserver/Schema.h"
#include "platform/core/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace brenvik::appserver {

namespace {

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("brenvik-appserver-%1").arg(++counter);
}

// A database in WAL mode that no one has open has no "-wal" file beside it. Opened read-only as it
// stands, SQLite would leave an empty "-wal" and a "-shm" there; opened as immutable it reads the file
// alone, which then holds everything.
bool isUnusedWalDatabase(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3\0")) &&
           header[18] == 2 && !QFileInfo::exists(path + QStringLiteral("-wal"));
}

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw Exception(QStringLiteral("%1: %2").arg(what, error.text()));
}

} // namespace

AppDatabase::AppDatabase(const QString& path, OpenMode mode)
    : m_path(path), m_connectionName(nextConnectionName()) {
    const QString name = QFileInfo(path).fileName();
    const bool existed = QFileInfo(path).isFile();
    if (!existed && mode != OpenMode::CreateIfMissing)
        throw Exception(QStringLiteral("Database file %1 does not exist").arg(name));
    // Readable by the owner only: the users' stored passwords are the credentials themselves. SQLite
    // gives the "-wal" and "-shm" files the mode of the database file.
    if (!existed && mode == OpenMode::CreateIfMissing) {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Exception(
                QStringLiteral("Cannot create database file %1: %2").arg(name, qt_error_string(errno)));
        ::close(fd);
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // Wait for a writer in another process (the queue-add command) instead of failing at once.
    if (mode != OpenMode::ReadOnly) {
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else if (existed && isUnusedWalDatabase(path)) {
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setQuery(QStringLiteral("immutable=1"));
        m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        m_db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"));
    }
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
                QStringLiteral("%1 is not a database of this server (%2)").arg(name, e.Message()));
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

void AppDatabase::transaction() {
    if (!m_db.transaction())
        fail(QStringLiteral("Cannot begin a transaction"), m_db.lastError());
}

void AppDatabase::commit() {
    if (!m_db.commit())
        fail(QStringLiteral("Cannot commit"), m_db.lastError());
}

void AppDatabase::rollback() {
    m_db.rollback();
}

} // namespace brenvik::appserver
