#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace brenvik::test {

// Runs the event loop until the condition holds; false when it did not within the bound, which
// callers choose generous: it only ends a test that would otherwise hang.
inline bool WaitFor(const std::function<bool()>& condition, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace brenvik::test
