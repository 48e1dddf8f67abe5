/*
 * Wraps a QTimer so Enabled and Interval can be set independently; each real change restarts the
 * count from now, or stops it when off or not positive.
 */
#include "agent/IntervalTimer.h"

namespace brenvik {

IntervalTimer::IntervalTimer(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onTimer)
            m_onTimer();
    });
}

void IntervalTimer::SetEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void IntervalTimer::SetInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    update();
}

void IntervalTimer::update() {
    m_timer.stop();
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
}

} // namespace brenvik
