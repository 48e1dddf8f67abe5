#include "agent/ui/QuitOnSignals.h"

#include "platform/core/EndRequest.h"

#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace brenvik::ui {

namespace {

// The handlers may only touch these and the end request: a byte through the socket pair wakes the
// event loop, and says which signal came (the first, or one that ends at once).
int g_fds[2] = {-1, -1};
volatile std::sig_atomic_t g_endingSignal = 0;

// How long the event loop has to log the end at once before the signal ends the program anyway.
constexpr unsigned kEndAtOnceSeconds = 1;

// Ends the program by the signal's default effect: at once, or, inside that signal's own handler,
// as soon as the handler returns.
void endBy(int sig) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onAlarm(int) {
    endBy(g_endingSignal);
}

void onSignal(int sig) {
    const bool atOnce = EndRequestedBySignal();
    if (atOnce) {
        if (g_endingSignal != 0) {
            endBy(sig);
            return;
        }
        g_endingSignal = sig;
        alarm(kEndAtOnceSeconds);
    }
    RequestEndFromSignal();
    const char byte = atOnce ? 2 : 1;
    if (::write(g_fds[1], &byte, 1) != 1 && atOnce)
        endBy(sig);
}

} // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> onQuit, std::function<void()> onEndAtOnce)
    : m_onQuit(std::move(onQuit)), m_onEndAtOnce(std::move(onEndAtOnce)) {
    // Without the socket pair the signals keep their default effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    ClearEndRequest();
    g_endingSignal = 0;
    m_notifier = std::make_unique<QSocketNotifier>(g_fds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        bool atOnce = false;
        while (::read(g_fds[0], &byte, 1) > 0)
            atOnce = atOnce || byte == 2;
        if (!atOnce) {
            m_onQuit();
            return;
        }
        if (m_onEndAtOnce)
            m_onEndAtOnce();
        const int sig = g_endingSignal;
        endBy(sig);
        _exit(128 + sig);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &m_previousTerm);
    sigaction(SIGINT, &action, &m_previousInt);
    action.sa_handler = onAlarm;
    sigaction(SIGALRM, &action, &m_previousAlarm);
}

QuitOnSignals::~QuitOnSignals() {
    if (!m_notifier)
        return;
    alarm(0);
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    sigaction(SIGINT, &m_previousInt, nullptr);
    sigaction(SIGALRM, &m_previousAlarm, nullptr);
    m_notifier.reset();
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

} // namespace brenvik::ui
