/*
 * Guards every switch with one mutex, so a test control setting a fault and server calls reading
 * it never see a half-made change.
 */
#include "appserver/FaultSwitches.h"

namespace brenvik::appserver {

void FaultSwitches::refuseLogins(int code) {
    QMutexLocker lock(&m_mutex);
    m_loginRefusal = code;
}

void FaultSwitches::acceptLogins() {
    QMutexLocker lock(&m_mutex);
    m_loginRefusal.reset();
}

std::optional<int> FaultSwitches::loginRefusal() const {
    QMutexLocker lock(&m_mutex);
    return m_loginRefusal;
}

void FaultSwitches::failConnectionChecks(int count) {
    QMutexLocker lock(&m_mutex);
    m_checkFailures = count;
}

// 0 means off. A positive count is spent one call at a time, so failConnectionChecks(2) answers
// true, true, then false. A negative count never changes, so every call answers true until
// clear().
bool FaultSwitches::takeConnectionCheckFailure() {
    QMutexLocker lock(&m_mutex);
    if (m_checkFailures == 0)
        return false;
    if (m_checkFailures > 0)
        --m_checkFailures;
    return true;
}

void FaultSwitches::clear() {
    QMutexLocker lock(&m_mutex);
    m_loginRefusal.reset();
    m_checkFailures = 0;
}

} // namespace brenvik::appserver
