#pragma once

#include "foundations/ErrorLog.h"
#include "foundations/MD5Hex.h"
#include "foundations/TextCodecs.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Readable failure messages for Qt's strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{";
    for (const QString& s : l)
        *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}
QT_END_NAMESPACE

namespace brenvik::test {

// Runs code once ready() holds, letting the event loop (and any modal run) turn meanwhile: a
// modal dialog's first steps may let pending events run before they finish, so code waits for a
// state, not for a turn of the loop. Gives up after many turns with a failed expectation.
inline void WhenReady(QObject* context, std::function<bool()> ready, std::function<void()> code) {
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [context, ready = std::move(ready), code = std::move(code), step](int turnsLeft) {
        if (!ready() && turnsLeft > 0) {
            QMetaObject::invokeMethod(
                context, [step, turnsLeft] { (*step)(turnsLeft - 1); }, Qt::QueuedConnection);
            return;
        }
        EXPECT_TRUE(ready()) << "the awaited state never came";
        code();
        *step = nullptr;
    };
    QTimer::singleShot(0, context, [step] { (*step)(1000000); });
}

// The ini file of the demo company's agent (business group 1, logged in as "demo") for the server on
// that loopback port; settings: further lines of its [Settings] section.
inline QByteArray DemoAgentIni(int port, const QByteArray& settings = {}) {
    return "[Settings]\nComp_Id=1\nBusinessGroup_Id=1\n" + settings +
           "UserName=demo\nUserPassword=" + EncodeText(MD5Hex("demo"), kFormatMIME64).toUtf8() +
           "\n[Server]\nAddress=127.0.0.1\nPort=" + QByteArray::number(port) + "\n";
}

// A temporary folder holding the program's ini file and its error log for one test.
class TempProgramFolder {
public:
    TempProgramFolder() { ErrorLog::InitErrorLog(exePath(), QDate::currentDate()); }
    ~TempProgramFolder() { ErrorLog::CloseLogFile(); }

    QString exePath() const { return m_dir.filePath("Brenvik"); }
    QString iniPath() const { return m_dir.filePath("Brenvik.ini"); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The built program, copied in as the folder's program file: started from there, it keeps its
    // settings and its log in this folder.
    void installProgram() const {
        const QString built = QString::fromLocal8Bit(qgetenv("BRENVIK_BUILD_DIR")) + "/agent/ui/brenvik";
        ASSERT_TRUE(QFile::copy(built, exePath())) << built.toStdString();
    }
    void writeIni(const QByteArray& text) const {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray ini() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The error log written so far, in the locale's character set.
    QString log() const {
        QFile f(ErrorLog::LogFileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringDecoder decode(QStringDecoder::System);
        return decode(f.readAll());
    }
    // The values after "[Процедура]: " of the entries whose message is msg.
    QStringList proceduresOf(const QString& msg) const {
        QStringList result;
        const QRegularExpression entry(
            QStringLiteral("\\[Грешка\\]: ([^\\r]*)\\r\\n\\[Процедура\\]: ([^\\r]*)"));
        for (auto it = entry.globalMatch(log()); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(1) == msg)
                result << m.captured(2);
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
};

// The reference application server as a child process on a free port, over a fresh database.
class AppServerProcess {
public:
    explicit AppServerProcess(bool demo = true) {
        const QString exe =
            QString::fromLocal8Bit(qgetenv("BRENVIK_BUILD_DIR")) + "/appserver/brenvik-appserver";
        QStringList args{"--db", m_dir.filePath("server.db"), "--port", "0", "--listen", "127.0.0.1"};
        args << "--faults"; // the tests switch faults of the running server
        if (demo)
            args << "--demo";
        m_process.setProgram(exe);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        const QRegularExpression serving(QStringLiteral("on port (\\d+)"));
        QDeadlineTimer deadline(30000);
        QByteArray out;
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
            const auto m = serving.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return;
            }
        }
        ADD_FAILURE() << "brenvik-appserver did not start: " << out.toStdString()
                      << m_process.readAllStandardError().toStdString();
    }
    ~AppServerProcess() { stop(); }

    // Starts the server again on the same port and database, as after a restart of its machine.
    void restart() {
        stop();
        m_process.setArguments(
            {"--db", dbPath(), "--port", QString::number(m_port), "--listen", "127.0.0.1", "--faults"});
        m_process.start();
        QDeadlineTimer deadline(30000);
        QByteArray out;
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning &&
               !out.contains("on port")) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("on port")) << out.toStdString();
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    int port() const { return m_port; }
    QString dbPath() const { return m_dir.filePath("server.db"); }

    // Runs the server program once more for one command (a fault switch, a queue row); its output.
    QString command(const QStringList& args) const {
        QProcess p;
        p.start(m_process.program(), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    void fault(const QString& name, const QString& value = {}) const {
        QStringList args{"--port", QString::number(m_port), "fault", name};
        if (!value.isEmpty())
            args << value;
        command(args);
    }
    // A queue row of the demo data for business group 1 and printer 1; its Id.
    int queueAdd(int printer = 1, int form = 1, int documentId = 1) const {
        // The options come before the command.
        return command({"--db", dbPath(), "--form", QString::number(form), "--bg", "1", "--printer",
                        QString::number(printer), "--doc-id", QString::number(documentId), "queue-add"})
            .toInt();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace brenvik::test
