// Calls per second of server-method calls over loopback, beside a plain request/echo over the same
// kind of socket, and their ratio. Goal: a call costs at most 3 echoes.
#include "appserver/rpc/RpcServerThread.h"
#include "bench/ServerCallRate.h"
#include "platform/wire/SocketOptions.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace brenvik;
using namespace brenvik::dbx;
using namespace brenvik::rpc;
using namespace brenvik::bench;

namespace {

// Each echo iteration waits until exactly this many bytes have come back.
constexpr int kRequestBytes = 64;

// Both ports are set in main before any benchmark runs and stay 0 until then.
quint16 g_rpcPort = 0;
quint16 g_echoPort = 0;

// A blocking echo server on plain sockets: the cheapest possible answer.
class EchoServer {
public:
    // Binding port 0 on loopback lets the kernel choose a free port, which getsockname then reads
    // back. The thread starts only after m_port is set.
    EchoServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting down the listening socket makes the blocked accept fail, so serve returns and the
    // join can finish.
    ~EchoServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    // Serves one connection at a time and echoes each received chunk until the peer closes.
    // TCP_NODELAY sends each small reply at once instead of holding it back.
    void serve() {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                ::send(fd, buf, static_cast<size_t>(n), 0);
            ::close(fd);
        }
    }
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// Handlers ignore their inputs and write slots by declaration order. For RequestValue, slot 4 is
// the in-out ResultValues and slot 6 the int32 result.
void registerMethods(RpcServer& server) {
    const auto result = [](const char* type) { return ParamInfo{{}, ParamDirection::Result, type}; };
    const auto in = [](const char* name, const char* type) {
        return ParamInfo{name, ParamDirection::In, type};
    };
    server.registerMethod("TrdmKavrel.CheckConnection", {{result("Boolean")}},
                          [](CallContext&, std::vector<Variant>& v) { v[0] = Variant(true); });
    server.registerMethod(
        "TrdmKavrel.RequestValue",
        {{in("ID", "int32"), in("TableName", "text"), in("RequestFields", "text"),
          in("FilterString", "variant"), ParamInfo{"ResultValues", ParamDirection::InOut, "variant"},
          in("blnReturnAll", "Boolean"), result("int32")}},
        [](CallContext&, std::vector<Variant>& v) {
            v[4] = Variant(int32_t(17));
            v[6] = Variant(int32_t(1));
        });
}

// The labels given to measureCallRate match the names main looks up afterwards.
void BM_Echo(benchmark::State& state) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", g_echoPort);
    if (!socket.waitForConnected(10000)) {
        state.SkipWithError("echo server unreachable");
        return;
    }
    wire::applySocketOptions(socket);
    const QByteArray request(kRequestBytes, 'x');
    measureCallRate(state, "echo", [&] {
        socket.write(request);
        // One ready-read may bring fewer than 64 bytes, so the loop keeps waiting until the whole
        // reply is buffered.
        while (socket.bytesAvailable() < kRequestBytes)
            socket.waitForReadyRead(10000);
        benchmark::DoNotOptimize(socket.read(kRequestBytes));
    });
}

void BM_CheckConnection(benchmark::State& state) {
    SqlConnection connection;
    auto command = prepareServerMethod(connection, g_rpcPort, "TrdmKavrel.CheckConnection");
    measureCallRate(state, "CheckConnection", [&] {
        command->ExecuteUpdate();
        // Reading result slot 0 makes each call's answer be consumed.
        benchmark::DoNotOptimize(command->parameter(0).GetBoolean());
    });
}

void BM_RequestValue(benchmark::State& state) {
    SqlConnection connection;
    auto command = prepareServerMethod(connection, g_rpcPort, "TrdmKavrel.RequestValue");
    measureCallRate(state, "RequestValue", [&] { callBareRequestValue(*command); });
}

// Most of each iteration is spent waiting on sockets, so wall time is measured rather than CPU
// time.
BENCHMARK(BM_Echo)->UseRealTime();
BENCHMARK(BM_CheckConnection)->UseRealTime();
BENCHMARK(BM_RequestValue)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both servers are started before benchmark::Initialize so that the ports are known when the
    // benchmarks run.
    EchoServer echo;
    RpcServerThread server(registerMethods);
    g_echoPort = echo.port();
    g_rpcPort = server.start();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto& rates = callsPerSecond();
    const double echoRate = rates["echo"];
    // Without a positive echo rate no ratio can be formed, so the table is not printed.
    if (echoRate <= 0)
        return 0;
    std::printf("\n%-16s %12s %14s\n", "call", "calls/s", "cost in echoes");
    for (const char* name : {"echo", "CheckConnection", "RequestValue"})
        if (rates.count(name))
            std::printf("%-16s %12.0f %14.2f\n", name, rates[name], echoRate / rates[name]);
    std::printf("goal: at most 3.00 echoes per call\n");
    return 0;
}
