#pragma once

#include "TestDialogHost.h"
#include "WaitFor.h"
#include "appserver/AppDatabase.h"
#include "appserver/ServerHost.h"
#include "appserver/rpc/RpcServerThread.h"
#include "foundations/ErrLogUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace brenvik::test {

// What the data module's tests against the reference server share: the server on a thread of its
// own over a fresh database in a temporary folder, the ini file and the error log beside it,
// dialogs answered by the test, and readers of the log.
class AgentServerFixture : public ::testing::Test {
protected:
    // The application object of the test program, made once (App: QCoreApplication or
    // QGuiApplication when reports are painted).
    template <class App> static void EnsureApplication(const char* programName) {
        static int argc = 1;
        static QByteArray name(programName);
        static char* argv[] = {name.data(), nullptr};
        if (!QCoreApplication::instance())
            new App(argc, argv);
    }

    // The database's rows, before the server starts.
    virtual void FillDatabase(appserver::AppDatabase& db) = 0;
    // More methods of the server, registered on its thread at every start.
    virtual void RegisterServerMethods(rpc::RpcServer&) {}

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath("main.db");
        {
            appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::CreateIfMissing);
            FillDatabase(db);
        }
        if (HasFatalFailure())
            return;
        port = server.start();
        ErrorLog::InitErrorLog(dir.filePath("Brenvik.exe"), QDate::currentDate());
    }

    // Whoever derives releases its data module first: it talks to the server until it goes.
    void TearDown() override {
        server.stop();
        ErrorLog::CloseLogFile();
    }

    QString iniPath() const { return dir.filePath("Brenvik.ini"); }

    // A statement on the server's database, from the test's own connection.
    void sql(const QString& statement, const std::vector<QVariant>& binds = {}) {
        appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
        db.run(statement, binds);
    }
    QVariant scalar(const QString& statement) {
        appserver::AppDatabase db(dbPath, appserver::AppDatabase::OpenMode::ExistingOnly);
        return db.scalar(statement);
    }

    static QString logText() {
        QFile f(ErrorLog::LogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // Log entries written under a procedure name.
    static int logged(const QString& procName) {
        int n = 0;
        for (const QString& line : logText().split('\n'))
            if (line.trimmed().endsWith(": " + procName))
                ++n;
        return n;
    }

    static bool waitFor(const std::function<bool()>& condition, int boundMs = 20000) {
        return WaitFor(condition, boundMs);
    }

    QTemporaryDir dir;
    QString dbPath;
    appserver::ServerHost* serverHost = nullptr; // lives on the server's thread
    rpc::RpcServerThread server{[this](rpc::RpcServer& s) {
        serverHost = new appserver::ServerHost(s, dbPath);
        RegisterServerMethods(s);
    }};
    quint16 port = 0;
    TestDialogHost host;
};

} // namespace brenvik::test
