#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace brenvik::dbx {
class SqlConnection;
}

namespace brenvik::test {

// Points a client connection at a server on loopback, with waits long enough for a loaded machine.
void aimAtServer(dbx::SqlConnection& connection, quint16 port);

// A queued document of the demo data in the database file, for business group 1; its row's Id.
int queueIn(const QString& dbPath, int printForm, int documentId, int quantity = 1, int printerNo = 1);
// The rows in the database file's print queue.
int queueLengthOf(const QString& dbPath);

// The reference server `brenvik-appserver` as a child process over one SQLite file. It can be
// killed and started again on the same port and database, as a crashed server is restarted.
class ServerChild {
public:
    // dbPath: the database, made with the demo data when missing.
    explicit ServerChild(QString dbPath);
    ~ServerChild();
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    // Options of the next start, beside the database, port and address (limits, for example); they
    // replace the first start's --faults.
    void setOptions(QStringList options) { m_options = std::move(options); }
    // The server's log (its standard error) goes to this file from the next start on, appended, instead
    // of the test's output.
    void setLogFile(const QString& path);
    // The file descriptors the next start may have open at once (0: as the test's own limit).
    void setOpenFileLimit(int limit) { m_openFileLimit = limit; }
    // Starts serving on loopback: on a free port the first time, on the same port afterwards.
    // False (with the server's output in the test log) when it did not start.
    bool start();
    // Ends the server at once, as a crash does (SIGKILL), and waits until it is gone.
    void kill();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    const QString& dbPath() const { return m_db; }

    // Switches faults of the running server, in order, over one connection of its own (so that a
    // fault refusing new connections does not stop the ones after it). False when it failed.
    bool faults(const std::vector<std::pair<QString, int>>& switches) const;

    // A queued document of the demo data for business group 1 and printer 1; its row's Id.
    int queue(int printForm, int documentId, int quantity = 1, int printerNo = 1) const;
    // Whether the row is still in the print queue (read from the database file).
    bool queued(int rowId) const;
    int queueLength() const;
    // Runs one statement on the database file, as another program on the computer would.
    void sql(const QString& statement) const;

    // The program file, from the build folder the tests run in.
    static QString program();

private:
    bool startOnce();

    QString m_db;
    QStringList m_options{QStringLiteral("--faults")};
    QProcess m_process;
    quint16 m_port = 0;
    int m_openFileLimit = 0;
};

} // namespace brenvik::test
