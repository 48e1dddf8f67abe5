/*
 * Keeps one process-wide flag that a signal handler sets and waiting code polls; the assertion
 * requires a lock-free atomic so the handler may write it.
 */
#include "platform/core/EndRequest.h"

#include <atomic>

namespace brenvik {

namespace {
std::atomic<bool> g_endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

void RequestEndFromSignal() noexcept {
    g_endRequested = true;
}

bool EndRequestedBySignal() noexcept {
    return g_endRequested;
}

void ClearEndRequest() noexcept {
    g_endRequested = false;
}

} // namespace brenvik
