#include "appserver/AppDatabase.h"

#include "appserver/Schema.h"
#include "platform/core/Exception.h"

#include <QFileInfo>
#include <QSqlError>
#include <atomic>

namespace brenvik::appserver {

namespace {

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("brenvik-appserver-%1").arg(++counter);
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
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    // Wait for a writer in another process (the queue-add command) instead of failing at once.
    m_db.setConnectOptions(mode == OpenMode::ReadOnly
                               ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                               : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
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
