/*
 * Shows the wait cursor only once a server call has waited for the delay. The connection's waiting
 * signal starts the single-shot timer, whose timeout shows the cursor. When the wait ends, the
 * timer stops and the cursor is restored.
 */
#include "agent/ui/BusyCursor.h"

#include "platform/dbx/SqlConnection.h"

#include <QApplication>
#include <QCursor>

namespace brenvik::ui {

BusyCursor::BusyCursor(dbx::SqlConnection& connection, QObject* parent) : QObject(parent) {
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelay);
    connect(&m_delay, &QTimer::timeout, this, &BusyCursor::show);
    connect(&connection, &dbx::SqlConnection::callWaitingChanged, this, &BusyCursor::waitingChanged);
}

BusyCursor::~BusyCursor() {
    hide();
}

void BusyCursor::waitingChanged(bool waiting) {
    if (waiting) {
        m_delay.start();
    } else {
        m_delay.stop();
        hide();
    }
}

void BusyCursor::show() {
    // m_shown keeps override pushes and restores paired, since Qt stacks override cursors.
    if (m_shown)
        return;
    m_shown = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void BusyCursor::hide() {
    if (!m_shown)
        return;
    m_shown = false;
    QApplication::restoreOverrideCursor();
}

} // namespace brenvik::ui
