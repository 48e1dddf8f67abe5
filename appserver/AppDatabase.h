#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace brenvik::appserver {

// One SQLite database file of the server. The connection belongs to the thread that opened it.
// Every failure raises brenvik::Exception with the driver's text; the file is named without its folder,
// since these texts reach clients.
class AppDatabase {
public:
    enum class OpenMode {
        CreateIfMissing, // a missing file is created with the schema
        ExistingOnly,    // a missing file or one without the schema is an error
        ReadOnly         // as ExistingOnly, and the file is only read
    };

    AppDatabase(const QString& path, OpenMode mode);
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    const QString& path() const { return m_path; }
    QSqlDatabase& db() { return m_db; }

    // Prepares and runs one statement with its bound values; the query is positioned before its first row.
    QSqlQuery run(const QString& sql, const std::vector<QVariant>& binds = {});
    // The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const std::vector<QVariant>& binds = {});

    // The table's spelling in the database for a name compared without case, or nothing.
    std::optional<QString> findTable(const QString& name);
    // The table's column names, in table order.
    QStringList columns(const QString& table);
    // The names of the tables that clients may read (every table but the users').
    QStringList readableTables();

    void transaction();
    void commit();
    void rollback();

private:
    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
};

} // namespace brenvik::appserver
