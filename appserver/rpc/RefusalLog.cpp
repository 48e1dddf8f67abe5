/*
 * Counts refusals by kind and logs them in minute-long windows, driven by a timer that runs only
 * while there is something to report.
 */
#include "appserver/rpc/RefusalLog.h"

#include <QStringList>

namespace brenvik::rpc {

RefusalLog::RefusalLog(QObject* parent) : QObject(parent) {
    m_minute.setInterval(60 * 1000);
    connect(&m_minute, &QTimer::timeout, this, &RefusalLog::summarise);
}

void RefusalLog::note(const char* kind, const QString& detail) {
    long long& count = m_counts[QString::fromLatin1(kind)];
    // Only the first note of a kind in a window logs its detail, and the count includes it: three
    // notes give one detail line, then "3" for that kind in the summary.
    if (count++ == 0)
        qWarning("%s", qUtf8Printable(detail));
    if (!m_minute.isActive())
        m_minute.start();
}

void RefusalLog::summarise() {
    if (m_counts.empty()) {
        m_minute.stop(); // a quiet minute: the next one is logged at once
        return;
    }
    QStringList counts;
    for (const auto& [kind, count] : m_counts)
        counts << QStringLiteral("%1 %2").arg(count).arg(kind);
    qWarning("In the last minute: %s", qUtf8Printable(counts.join(QLatin1String(", "))));
    m_counts.clear();
}

} // namespace brenvik::rpc
