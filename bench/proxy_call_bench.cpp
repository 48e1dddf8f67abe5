// Calls per second of CheckConnection and RequestValue through TrdmKavrelClient against the reference
// server over loopback, beside the same calls on a bare prepared command, and the proxy's cost as a
// ratio of the bare call. wire_call_bench sets the bare call beside a plain echo.
// Run: build/bench/proxy_call_bench
#include "appserver/DemoData.h"
#include "appserver/ServerHost.h"
#include "appserver/rpc/RpcServerThread.h"
#include "platform/dbx/SqlConnection.h"
#include "server_access/uServerMethods.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace brenvik;

namespace {

std::map<std::string, double> g_callsPerSecond;
quint16 g_port = 0;

const Variant& optionsCondition() {
    static const Variant condition =
        Variant::arrayOf({Variant::arrayOf({Variant("Id"), Variant("="), Variant(int32_t(1)), Variant("")})});
    return condition;
}

template <typename Call> void measure(benchmark::State& state, const std::string& name, Call call) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        call();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations());
    g_callsPerSecond[name] = static_cast<double>(state.iterations()) / elapsed.count();
}

void open(dbx::SqlConnection& connection) {
    connection.setHostName(QStringLiteral("127.0.0.1"));
    connection.setPort(g_port);
    connection.Open();
}

void BM_ProxyCheckConnection(benchmark::State& state) {
    dbx::SqlConnection connection;
    open(connection);
    TrdmKavrelClient proxy(connection.DBXConnection(), false);
    measure(state, "proxy CheckConnection", [&] { benchmark::DoNotOptimize(proxy.CheckConnection()); });
}

void BM_ProxyRequestValue(benchmark::State& state) {
    dbx::SqlConnection connection;
    open(connection);
    TrdmKavrelClient proxy(connection.DBXConnection(), false);
    const QString table = QStringLiteral("S_WMSOptions"), fields = QStringLiteral("PrintingTailForm_Id");
    Variant value;
    measure(state, "proxy RequestValue", [&] {
        benchmark::DoNotOptimize(proxy.RequestValue(0, table, fields, optionsCondition(), value, false));
    });
}

std::unique_ptr<dbx::DbxCommand> prepared(dbx::SqlConnection& connection, const char* method) {
    open(connection);
    auto command = connection.DBXConnection()->CreateCommand();
    command->setCommandType(dbx::kServerMethodCommandType);
    command->setText(QString::fromLatin1(method));
    command->Prepare();
    return command;
}

void BM_BareCheckConnection(benchmark::State& state) {
    dbx::SqlConnection connection;
    auto command = prepared(connection, "TrdmKavrel.CheckConnection");
    measure(state, "bare CheckConnection", [&] {
        command->ExecuteUpdate();
        benchmark::DoNotOptimize(command->parameter(0).GetBoolean());
    });
}

void BM_BareRequestValue(benchmark::State& state) {
    dbx::SqlConnection connection;
    auto command = prepared(connection, "TrdmKavrel.RequestValue");
    const QString table = QStringLiteral("S_WMSOptions"), fields = QStringLiteral("PrintingTailForm_Id");
    measure(state, "bare RequestValue", [&] {
        command->parameter(0).SetInt32(0);
        command->parameter(1).SetWideString(table);
        command->parameter(2).SetWideString(fields);
        command->parameter(3).SetAsVariant(optionsCondition());
        command->parameter(4).SetAsVariant(Variant());
        command->parameter(5).SetBoolean(false);
        command->ExecuteUpdate();
        benchmark::DoNotOptimize(command->parameter(4).GetAsVariant());
        benchmark::DoNotOptimize(command->parameter(6).GetInt32());
    });
}

BENCHMARK(BM_BareCheckConnection)->UseRealTime();
BENCHMARK(BM_ProxyCheckConnection)->UseRealTime();
BENCHMARK(BM_BareRequestValue)->UseRealTime();
BENCHMARK(BM_ProxyRequestValue)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    rpc::RpcServerThread server([db](rpc::RpcServer& s) {
        auto* host = new appserver::ServerHost(s, db); // owned by the server
        appserver::fillDemoData(host->service().mainDatabase());
    });
    g_port = server.start();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-16s %14s %14s %10s\n", "call", "bare calls/s", "proxy calls/s", "proxy/bare");
    for (const char* method : {"CheckConnection", "RequestValue"}) {
        const double bare = g_callsPerSecond[std::string("bare ") + method];
        const double proxy = g_callsPerSecond[std::string("proxy ") + method];
        if (bare > 0 && proxy > 0)
            std::printf("%-16s %14.0f %14.0f %10.2f\n", method, bare, proxy, bare / proxy);
    }
    return 0;
}
