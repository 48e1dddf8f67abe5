#pragma once

#include <functional>
#include <optional>

namespace brenvik::test {

// Runs work in a forked child and returns how far the child's resident memory rose above what it
// held when it started (its peak, read from the kernel): a memory check, not a timing one. Inputs made
// before the call are shared with the child and not counted. Empty when work raised or the child
// did not end normally. Fork from a test process that runs no threads of its own.
std::optional<long long> peakMemoryGrowth(const std::function<void()>& work);

// Resident memory of another process, in bytes; -1 when it cannot be read.
long long residentBytes(long long pid);
// The most resident memory another process has had since it started, in bytes; -1 when it cannot be read.
long long peakResidentBytes(long long pid);

// AddressSanitizer's allocator (redzones, quarantine, shadow memory) says nothing about the program's own
// memory: measurements are skipped in such builds.
constexpr bool kMemoryMeasurable =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

} // namespace brenvik::test
