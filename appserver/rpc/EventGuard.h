#pragma once

#include "platform/core/Exception.h"

#include <QtGlobal>
#include <exception>

namespace brenvik::rpc {

// Runs the work of an event handler (a slot, a timer, a queued call). Nothing thrown may leave it: Qt
// cannot carry an exception through its event loop, and the server would end. What is thrown is logged;
// the work is tried again at its next event (the next tick of its timer, the next bytes of a client).
template <typename Work> void guardEvent(const char* what, Work&& work) noexcept {
    try {
        work();
    } catch (const Exception& e) {
        qWarning("%s failed, to be tried again later: %s", what, qUtf8Printable(e.Message()));
    } catch (const std::exception& e) {
        qWarning("%s failed, to be tried again later: %s", what, e.what());
    } catch (...) {
        qWarning("%s failed, to be tried again later", what);
    }
}

} // namespace brenvik::rpc
