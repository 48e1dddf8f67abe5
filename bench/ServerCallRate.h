#pragma once

// What the server-call benchmarks share: the calls-per-second figure of a measured loop, and
// bare prepared server-method commands against a server on the loopback interface.
#include "platform/dbx/SqlConnection.h"
#include "platform/variant/Variant.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace brenvik::bench {

// Calls per second of every measured loop, by name.
inline std::map<std::string, double>& callsPerSecond() {
    static std::map<std::string, double> figures;
    return figures;
}

// Runs the benchmark loop over call and keeps its calls-per-second figure under name.
template <typename Call> void measureCallRate(benchmark::State& state, const std::string& name, Call call) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        call();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations());
    callsPerSecond()[name] = static_cast<double>(state.iterations()) / elapsed.count();
}

inline void openLoopback(dbx::SqlConnection& connection, quint16 port) {
    connection.setHostName(QStringLiteral("127.0.0.1"));
    connection.setPort(port);
    connection.Open();
}

// Opens the connection and prepares the server method ("TrdmKavrel.<name>") on it.
inline std::unique_ptr<dbx::DbxCommand> prepareServerMethod(dbx::SqlConnection& connection, quint16 port,
                                                            const char* method) {
    openLoopback(connection, port);
    auto command = connection.DBXConnection()->CreateCommand();
    command->setCommandType(dbx::kServerMethodCommandType);
    command->setText(QString::fromLatin1(method));
    command->Prepare();
    return command;
}

// The Condition array of the lookup that the benchmarks repeat: Id = 1.
inline const Variant& idIsOneCondition() {
    static const Variant condition =
        Variant::arrayOf({Variant::arrayOf({Variant("Id"), Variant("="), Variant(int32_t(1)), Variant("")})});
    return condition;
}

// One RequestValue of S_WMSOptions.PrintingTailForm_Id where Id = 1, on a bare prepared command.
inline void callBareRequestValue(dbx::DbxCommand& command) {
    static const QString table = QStringLiteral("S_WMSOptions");
    static const QString fields = QStringLiteral("PrintingTailForm_Id");
    command.parameter(0).SetInt32(0);
    command.parameter(1).SetWideString(table);
    command.parameter(2).SetWideString(fields);
    command.parameter(3).SetAsVariant(idIsOneCondition());
    command.parameter(4).SetAsVariant(Variant());
    command.parameter(5).SetBoolean(false);
    command.ExecuteUpdate();
    benchmark::DoNotOptimize(command.parameter(4).GetAsVariant());
    benchmark::DoNotOptimize(command.parameter(6).GetInt32());
}

} // namespace brenvik::bench
