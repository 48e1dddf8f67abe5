// Calls per second of CheckConnection and RequestValue through TrdmKavrelClient against the reference
// server over loopback, beside the same calls on a bare prepared command, and the proxy's cost as a
// ratio of the bare call. wire_call_bench sets the bare call beside a plain echo.
// Run: build/bench/proxy_call_bench
#include "appserver/DemoData.h"
#include "appserver/ServerHost.h"
#include "appserver/rpc/RpcServerThread.h"
#include "bench/ServerCallRate.h"
#include "foundations/MD5Hex.h"
#include "server_access/uServerMethods.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

using namespace brenvik;
using namespace brenvik::bench;

namespace {

// Set by main to the port the in-process server listens on, before any benchmark runs; each
// benchmark opens its own loopback connection to it.
quint16 g_port = 0;

// The data methods answer a client that has logged in.
void logInToDemo(dbx::SqlConnection& connection) {
    TrdmKavrelClient proxy(connection.DBXConnection(), false);
    QString rights;
    Variant extra, settings;
    // Any nonzero result counts as a refusal and throws, so the calls are never timed against a
    // session that was turned away.
    if (proxy.LogIn("demo", MD5Hex("demo"), "1", "1", "BUL", rights, extra, settings) != 0)
        throw Exception(QStringLiteral("the demo login was refused"));
}

// CheckConnection is timed without logging in; only the RequestValue benchmarks log in first.
void BM_ProxyCheckConnection(benchmark::State& state) {
    dbx::SqlConnection connection;
    openLoopback(connection, g_port);
    TrdmKavrelClient proxy(connection.DBXConnection(), false);
    measureCallRate(state, "proxy CheckConnection",
                    [&] { benchmark::DoNotOptimize(proxy.CheckConnection()); });
}

void BM_ProxyRequestValue(benchmark::State& state) {
    dbx::SqlConnection connection;
    openLoopback(connection, g_port);
    // The login goes through a separate proxy on the same connection, so it has to come before the
    // timed calls.
    logInToDemo(connection);
    TrdmKavrelClient proxy(connection.DBXConnection(), false);
    const QString table = QStringLiteral("S_WMSOptions"), fields = QStringLiteral("PrintingTailForm_Id");
    Variant value;
    measureCallRate(state, "proxy RequestValue", [&] {
        benchmark::DoNotOptimize(proxy.RequestValue(0, table, fields, idIsOneCondition(), value, false));
    });
}

void BM_BareCheckConnection(benchmark::State& state) {
    dbx::SqlConnection connection;
    auto command = prepareServerMethod(connection, g_port, "TrdmKavrel.CheckConnection");
    measureCallRate(state, "bare CheckConnection", [&] {
        command->ExecuteUpdate();
        benchmark::DoNotOptimize(command->parameter(0).GetBoolean());
    });
}

// Here the command is prepared before logging in, on the connection the login then uses.
void BM_BareRequestValue(benchmark::State& state) {
    dbx::SqlConnection connection;
    auto command = prepareServerMethod(connection, g_port, "TrdmKavrel.RequestValue");
    logInToDemo(connection);
    measureCallRate(state, "bare RequestValue", [&] { callBareRequestValue(*command); });
}

// Wall-clock time, because each call mostly waits on the server thread, which this thread's CPU
// time would not count.
BENCHMARK(BM_BareCheckConnection)->UseRealTime();
BENCHMARK(BM_ProxyCheckConnection)->UseRealTime();
BENCHMARK(BM_BareRequestValue)->UseRealTime();
BENCHMARK(BM_ProxyRequestValue)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    // The setup fills the demo data so that the demo login succeeds and RequestValue has a row to
    // read.
    rpc::RpcServerThread server([db](rpc::RpcServer& s) {
        auto* host = new appserver::ServerHost(s, db); // owned by the server
        appserver::fillDemoData(host->service().mainDatabase());
    });
    g_port = server.start();

    // Google Benchmark takes its own flags out of argc and argv here, after the server has
    // started.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-16s %14s %14s %10s\n", "call", "bare calls/s", "proxy calls/s", "proxy/bare");
    for (const char* method : {"CheckConnection", "RequestValue"}) {
        const double bare = callsPerSecond()[std::string("bare ") + method];
        const double proxy = callsPerSecond()[std::string("proxy ") + method];
        // A row is printed only when both sides have a positive rate. The ratio is bare over proxy
        // rate, which is the proxy's time per call over the bare time: 20000 bare and 16000 proxy
        // calls/s give 1.25.
        if (bare > 0 && proxy > 0)
            std::printf("%-16s %14.0f %14.0f %10.2f\n", method, bare, proxy, bare / proxy);
    }
    // No goal is checked, so the exit status is 0 whatever the rates are.
    return 0;
}
