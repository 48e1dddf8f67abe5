#include "agent/ui/QuitOnSignals.h"

#include "platform/core/EndRequest.h"

#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace brenvik::ui {

namespace {

// The handler may only touch these and the end request: a byte through the socket pair wakes the
// event loop.
int g_fds[2] = {-1, -1};

void onSignal(int sig) {
    if (EndRequestedBySignal()) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    RequestEndFromSignal();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_fds[1], &byte, 1);
}

} // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> onQuit) : m_onQuit(std::move(onQuit)) {
    // Without the socket pair the signals keep their default effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    ClearEndRequest();
    m_notifier = std::make_unique<QSocketNotifier>(g_fds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        while (::read(g_fds[0], &byte, 1) > 0) {
        }
        m_onQuit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &m_previousTerm);
    sigaction(SIGINT, &action, &m_previousInt);
}

QuitOnSignals::~QuitOnSignals() {
    if (!m_notifier)
        return;
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    sigaction(SIGINT, &m_previousInt, nullptr);
    m_notifier.reset();
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

} // namespace brenvik::ui
