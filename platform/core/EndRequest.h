#pragma once

namespace brenvik {

// The end of the program asked for by a signal, where the event loop cannot tell yet: work that
// waits without running the event loop gives up once it is set. Safe to set from a signal handler.
void RequestEndFromSignal() noexcept;
bool EndRequestedBySignal() noexcept;
// A new run of the program (and its signal handling) starts with no request.
void ClearEndRequest() noexcept;

} // namespace brenvik
