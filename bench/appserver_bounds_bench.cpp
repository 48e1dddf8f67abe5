// What keeping the reference server's bounds costs: a provider made below the bounds, one made past the
// bound of all clients (the least recently used provider of the client holding the most makes room), and
// one refused to a client at its own limit, with 100,000 providers held (the defaults: 50,000 for one
// client, 100,000 for all); a login below and past the 10,000 kept (the least worth keeping ends); a
// database choice of a client without a login past the 10,000 kept (the oldest makes room). Goal: past
// each bound about what a creation below it costs (within 3x), not growing with what is held. Exits 1
// when missed.
// Run: build-*/bench/appserver_bounds_bench
#include "appserver/AppDatabase.h"
#include "appserver/ClientSessions.h"
#include "appserver/ProviderRegistry.h"
#include "platform/core/Exception.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace brenvik;
using namespace brenvik::appserver;

namespace {

constexpr int kRuns = 10000;

// Microseconds per call of make(i), over runs calls; refused counts those that raised.
template <typename Make> double usPerCall(Make make, int& refused, int runs = kRuns) {
    refused = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        try {
            make(i);
        } catch (const Exception&) {
            ++refused;
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / runs;
}

// Logins and database choices: below and past the 10,000 of each kept; true when the goal is met.
bool sessions() {
    // Each login that makes room is logged: not what is measured here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QTemporaryDir dir;
    AppDatabase store(dir.filePath(QStringLiteral("bench.db")), AppDatabase::OpenMode::CreateIfMissing);
    qint64 now = 1000000;
    ClientSessions sessions(store, 7 * 24 * 3600, 10000, [&now] { return now; });
    int refused = 0;
    const auto client = [](const char* kind, int i) {
        return QStringLiteral("127.0.0.1/%1%2").arg(kind).arg(i);
    };
    const double loginBelow = usPerCall([&](int i) { sessions.logIn(client("a", i)); }, refused, 5000);
    for (int i = 5000; i < 10000; ++i)
        sessions.logIn(client("a", i));
    const double loginPast = usPerCall([&](int i) { sessions.logIn(client("b", i)); }, refused, 5000);
    const double choiceBelow =
        usPerCall([&](int i) { sessions.setDatabase(client("c", i), QStringLiteral("branch.db")); }, refused);
    now += 3600; // older than the choices kept for sure
    const double choicePast =
        usPerCall([&](int i) { sessions.setDatabase(client("d", i), QStringLiteral("branch.db")); }, refused);
    std::printf("login below the logins kept:               %.2f us\n", loginBelow);
    std::printf("login past the 10,000 kept:                 %.2f us\n", loginPast);
    std::printf("database choice below the choices kept:     %.2f us\n", choiceBelow);
    std::printf("database choice past the 10,000 kept:       %.2f us (%d refused)\n", choicePast, refused);
    return refused == 0 && loginPast <= 3 * loginBelow && choicePast <= 3 * choiceBelow;
}

} // namespace

int main() {
    const ProviderLimits limits;
    ProviderRegistry registry(limits);
    int refused = 0;
    const double below = usPerCall([&](int) { registry.create(QStringLiteral("127.0.0.1/first")); }, refused);
    for (int i = registry.count(); i < limits.perClient; ++i)
        registry.create(QStringLiteral("127.0.0.1/first"));
    for (int i = 0; i < limits.perClient; ++i)
        registry.create(QStringLiteral("127.0.0.1/second"));

    int refusedAtOwn = 0;
    const double atOwnLimit =
        usPerCall([&](int) { registry.create(QStringLiteral("127.0.0.1/first")); }, refusedAtOwn);
    int refusedPast = 0;
    const double pastAll =
        usPerCall([&](int) { registry.create(QStringLiteral("127.0.0.1/third")); }, refusedPast);

    std::printf("provider made below the bounds:            %.2f us\n", below);
    std::printf("provider refused at the client's own limit: %.2f us (%d of %d refused)\n", atOwnLimit,
                refusedAtOwn, kRuns);
    std::printf("provider made past the bound of all clients: %.2f us (%d of %d refused; %d held)\n", pastAll,
                refusedPast, kRuns, registry.count());
    const bool met = refusedAtOwn == kRuns && refusedPast == 0 && atOwnLimit <= 3 * below &&
                     pastAll <= 3 * below && sessions();
    std::printf("goal (past the bounds within 3x of below them): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
