#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace brenvik {

// A repeating timer with the semantics the agent's logic relies on: Enabled and Interval are
// independent properties, an interval of 0 or less never fires, and switching it on (or changing
// the interval while it is on) counts the interval from that moment. Switching on a timer that is
// already on changes nothing.
class IntervalTimer : public QObject {
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    void SetOnTimer(std::function<void()> handler) { m_onTimer = std::move(handler); }

    // Whether a tick is actually scheduled (on, with a positive interval).
    bool Running() const { return m_timer.isActive(); }

private:
    void update();

    QTimer m_timer;
    bool m_enabled = false;
    int m_interval = 1000;
    std::function<void()> m_onTimer;
};

} // namespace brenvik
