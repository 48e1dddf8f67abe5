#pragma once

#include <exception>
#include <functional>

namespace brenvik::ui {

// The application-wide exception handler: what no handler of the windows catches ends up here
// instead of unwinding through the event loop. Silent aborts never reach it.
using ApplicationExceptionHandler = std::function<void(const std::exception&)>;
ApplicationExceptionHandler SetApplicationExceptionHandler(ApplicationExceptionHandler handler);

// Runs one event handler of a window; an exception it lets through goes to the application
// handler, and the rest of that handler is skipped.
void Guarded(const std::function<void()>& handler);

// Hands an exception caught elsewhere (the application's event filter) to the handler.
void HandleApplicationException(const std::exception& e);

} // namespace brenvik::ui
