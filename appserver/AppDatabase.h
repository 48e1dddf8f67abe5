#pragma once

#include "appserver/FileIdentity.h"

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
//
// The file is only ever opened through SQLite: on Linux, closing any other descriptor of a file drops
// every lock this process holds on it, and a writer beside the server (queue-add) would then take itself
// for the last user and remove the server's "-wal" and "-shm" files. Every file SQLite opens in this
// process is opened without blocking and never through a symbolic link at the end of its name (the
// folder's links are resolved first), so a file that turns into a named pipe or a link after it was
// checked is refused, never waited on or followed; and never when this process already holds it under
// another name (a hard link to a "-shm" named as a database).
class AppDatabase {
public:
    enum class OpenMode {
        CreateIfMissing, // a missing file is created with the schema
        ExistingOnly,    // a missing file or one without the schema is an error
        ReadOnly         // as ExistingOnly, and the file is only read
    };

    // How long a statement waits for another connection's lock before it fails (ms): the server's own
    // file waits out a queue-add; a file a client names waits little, as another program may keep it.
    static constexpr int kOwnBusyTimeoutMs = 5000;

    // Opening waits busyTimeoutMs at most for a lock; later statements as setBusyTimeout says. checked:
    // the file found at path when it was checked; another file there by the time it is opened is refused.
    AppDatabase(const QString& path, OpenMode mode, int busyTimeoutMs = kOwnBusyTimeoutMs,
                std::optional<FileIdentity> checked = std::nullopt);
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // The path opened: the folder's links resolved.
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

    // While one lives, the database is in use (a provider is prepared on it) and stays open.
    class Use {
    public:
        explicit Use(AppDatabase& db) : m_db(db) { ++m_db.m_uses; }
        ~Use() { --m_db.m_uses; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        AppDatabase& m_db;
    };
    bool inUse() const { return m_uses > 0; }

    void setBusyTimeout(int ms);
    // Closing this connection never checkpoints nor removes the "-wal" and "-shm" files: for a writer
    // beside the server, which leaves them to the server.
    void leaveWalToOthers();

    // Takes the write lock at once, so that a transaction waits for it once, not at each statement.
    void transaction();
    void commit();
    void rollback();

private:
    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    int m_uses = 0;
};

} // namespace brenvik::appserver
