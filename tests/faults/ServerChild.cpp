/*
 * Runs the reference server as a child process for tests and reaches both the server and its
 * database. start retries startOnce until the server prints the port it serves on; when the port
 * was 0 the server picks one, which is read from its output and kept for later restarts. faults
 * sets named fault switches through a server-method call, while queue, queued, queueLength and sql
 * open the server's database file directly and need it to exist already. The destructor kills a
 * running server.
 */
#include "ServerChild.h"

#include "appserver/AppDatabase.h"
#include "appserver/PrintQueue.h"
#include "platform/core/Exception.h"
#include "platform/dbx/SqlConnection.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace brenvik::test {

// Both timeouts are 30 s, so a server held up by a fault still gets time to answer.
void aimAtServer(dbx::SqlConnection& connection, quint16 port) {
    connection.setHostName("127.0.0.1");
    connection.setPort(port);
    connection.setConnectTimeout(30000);
    connection.setCommunicationTimeout(30000);
}

ServerChild::ServerChild(QString dbPath) : m_db(std::move(dbPath)) {
    // Warnings go straight to the test's output, so that a chatty server never fills a pipe.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ServerChild::~ServerChild() {
    kill();
}

void ServerChild::setLogFile(const QString& path) {
    // Channel mode and stderr file apply at the next start, when stderr is appended to the file
    // instead of forwarded.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(path, QIODevice::Append);
}

QString ServerChild::program() {
    return QString::fromLocal8Bit(qgetenv("BRENVIK_BUILD_DIR")) + "/appserver/brenvik-appserver";
}

bool ServerChild::start() {
    // The port of a killed server may still be taken for a moment; try again until it is free.
    QDeadlineTimer deadline(30000);
    while (!startOnce()) {
        // With port 0 the server chose its port itself, so a failure cannot be a taken port and
        // retrying is pointless.
        if (m_port == 0 || deadline.hasExpired()) {
            ADD_FAILURE() << "brenvik-appserver did not start on port " << m_port;
            return false;
        }
    }
    return true;
}

bool ServerChild::startOnce() {
    // Runs in the child before the server program starts; it sets the soft and hard descriptor
    // limits alike, and a limit of 0 leaves the inherited ones.
    m_process.setChildProcessModifier([limit = m_openFileLimit] {
        const rlimit descriptors{rlim_t(limit), rlim_t(limit)};
        if (limit > 0)
            setrlimit(RLIMIT_NOFILE, &descriptors);
    });
    m_process.start(program(), QStringList{"--db", m_db, "--port", QString::number(m_port), "--listen",
                                           "127.0.0.1", "--demo"} +
                                   m_options);
    static const QRegularExpression serving(QStringLiteral("on port (\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // more is false when nothing arrived within 100 ms; the wait only gives up early once the
        // process has also stopped.
        const bool more = m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        // Matches over all output gathered so far, so a line split across two reads is still
        // found.
        const auto m = serving.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            return true;
        }
        if (!more && m_process.state() == QProcess::NotRunning)
            break;
    }
    // Kills a process that never announced its port, so a retry starts from a stopped child.
    kill();
    return false;
}

void ServerChild::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(30000);
}

bool ServerChild::faults(const std::vector<std::pair<QString, int>>& switches) const {
    try {
        dbx::SqlConnection connection;
        aimAtServer(connection, m_port);
        connection.Open();
        auto command = connection.DBXConnection()->CreateCommand();
        command->setCommandType(dbx::kServerMethodCommandType);
        command->setText("Admin.SetFault");
        // Prepared once; each switch then runs with its name and value, in the given order.
        command->Prepare();
        for (const auto& [name, value] : switches) {
            command->parameter(0).SetWideString(name);
            command->parameter(1).SetInt32(value);
            command->ExecuteUpdate();
        }
        connection.Close();
        return true;
    } catch (const Exception& e) {
        ADD_FAILURE() << "fault switch failed: " << e.Message().toStdString();
        return false;
    }
}

int queueIn(const QString& dbPath, int printForm, int documentId, int quantity, int printerNo) {
    appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
    // Business group is always 1 and document number and type empty; the new row's id is narrowed
    // to int.
    return int(appserver::addQueueRow(db, {.printFormId = printForm,
                                           .quantity = quantity,
                                           .businessGroupId = 1,
                                           .printerNo = printerNo,
                                           .documentId = documentId,
                                           .documentNo = {},
                                           .documentType = {}}));
}

int queueLengthOf(const QString& dbPath) {
    appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
    return db.scalar("SELECT COUNT(*) FROM PrintingTail").toInt();
}

int ServerChild::queue(int printForm, int documentId, int quantity, int printerNo) const {
    return queueIn(m_db, printForm, documentId, quantity, printerNo);
}

// True while the row is still in PrintingTail, that is, not yet deleted after printing.
bool ServerChild::queued(int rowId) const {
    appserver::AppDatabase db(m_db, appserver::AppDatabase::OpenMode::ExistingOnly);
    return db.scalar("SELECT COUNT(*) FROM PrintingTail WHERE Id = ?", {rowId}).toInt() > 0;
}

int ServerChild::queueLength() const {
    return queueLengthOf(m_db);
}

void ServerChild::sql(const QString& statement) const {
    appserver::AppDatabase db(m_db, appserver::AppDatabase::OpenMode::ExistingOnly);
    db.run(statement);
}

} // namespace brenvik::test
