/*
 * Keeps one process-wide exception handler in a function-local static; Guarded and the
 * application's notify pass escaping exceptions to it.
 */
#include "agent/ui/ExceptionGuard.h"

#include "platform/core/Exception.h"

#include <utility>

namespace brenvik::ui {

namespace {
ApplicationExceptionHandler& handlerSlot() {
    static ApplicationExceptionHandler h;
    return h;
}
} // namespace

ApplicationExceptionHandler SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
    // Returns the previous handler so a caller can put it back.
    return std::exchange(handlerSlot(), std::move(handler));
}

void HandleApplicationException(const std::exception& e) {
    // A SilentAbort is dropped, and so is any exception while no handler is set.
    if (dynamic_cast<const SilentAbort*>(&e))
        return;
    if (handlerSlot())
        handlerSlot()(e);
}

void Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

} // namespace brenvik::ui
