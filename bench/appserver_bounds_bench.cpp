// What keeping the reference server's bound on providers costs: a provider made below the bounds, one
// made past the bound of all clients (the least recently used provider of the client holding the most
// makes room), and one refused to a client at its own limit, with 100,000 providers held (the
// defaults: 50,000 for one client, 100,000 for all). Goal: past the bounds about what a creation below
// them costs (within 3x), not growing with the providers held. Exits 1 when missed.
// Run: build-*/bench/appserver_bounds_bench
#include "appserver/ProviderRegistry.h"
#include "platform/core/Exception.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace brenvik;
using namespace brenvik::appserver;

namespace {

constexpr int kRuns = 10000;

// Microseconds per call of make(), over kRuns calls; refused counts those that raised.
template <typename Make> double usPerCall(Make make, int& refused) {
    refused = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRuns; ++i) {
        try {
            make();
        } catch (const Exception&) {
            ++refused;
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / kRuns;
}

} // namespace

int main() {
    const ProviderLimits limits;
    ProviderRegistry registry(limits);
    int refused = 0;
    const double below = usPerCall([&] { registry.create(QStringLiteral("127.0.0.1/first")); }, refused);
    for (int i = registry.count(); i < limits.perClient; ++i)
        registry.create(QStringLiteral("127.0.0.1/first"));
    for (int i = 0; i < limits.perClient; ++i)
        registry.create(QStringLiteral("127.0.0.1/second"));

    int refusedAtOwn = 0;
    const double atOwnLimit =
        usPerCall([&] { registry.create(QStringLiteral("127.0.0.1/first")); }, refusedAtOwn);
    int refusedPast = 0;
    const double pastAll =
        usPerCall([&] { registry.create(QStringLiteral("127.0.0.1/third")); }, refusedPast);

    std::printf("provider made below the bounds:            %.2f us\n", below);
    std::printf("provider refused at the client's own limit: %.2f us (%d of %d refused)\n", atOwnLimit,
                refusedAtOwn, kRuns);
    std::printf("provider made past the bound of all clients: %.2f us (%d of %d refused; %d held)\n", pastAll,
                refusedPast, kRuns, registry.count());
    const bool met =
        refusedAtOwn == kRuns && refusedPast == 0 && atOwnLimit <= 3 * below && pastAll <= 3 * below;
    std::printf("goal (past the bounds within 3x of below them): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
