#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace brenvik::ui {

// SIGTERM (the system shutting down, `kill`) and SIGINT (Ctrl+C) end the program the way "Изход"
// does, so the stop is logged and no job is cut off halfway: the handler only tells the event loop,
// which calls onQuit. A second signal ends the program at once, for a program held up by what its end
// waits for: the event loop first calls onEndAtOnce (to log what the end leaves undone), unless it
// does not run within a second, as in a program stuck where the event loop does not run. One instance
// at a time; the previous handlers come back with its end.
class QuitOnSignals {
public:
    explicit QuitOnSignals(std::function<void()> onQuit, std::function<void()> onEndAtOnce = {});
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    std::function<void()> m_onQuit;
    std::function<void()> m_onEndAtOnce;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
    struct sigaction m_previousAlarm {};
};

} // namespace brenvik::ui
