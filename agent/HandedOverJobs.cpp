/*
 * Keeps the CUPS jobs of recently printed documents and, on each Check, asks the injected query
 * for all their states in one call. Jobs past their watch time are dropped before asking. The
 * answer is matched to the jobs by position, so a missing answer or one of another size leaves
 * every job in place. Waiting jobs stay, canceled and aborted ones each yield a message, and all
 * others are dropped.
 */
#include "agent/HandedOverJobs.h"

#include <algorithm>

namespace brenvik {

HandedOverJobs::HandedOverJobs(StatesQuery query, std::function<qint64()> nowMs)
    : m_query(std::move(query)), m_nowMs(std::move(nowMs)) {}

void HandedOverJobs::Add(const QString& document, const QString& printer, const std::vector<int>& jobIds) {
    // Every job of the document shares one deadline: handed over at 1000 ms, it is watched until
    // 301000 ms.
    const qint64 until = m_nowMs() + kWatchMs;
    for (const int id : jobIds)
        m_jobs.push_back({id, document, printer, until});
}

QStringList HandedOverJobs::Check() {
    const qint64 now = m_nowMs();
    std::erase_if(m_jobs, [now](const Job& job) { return job.untilMs <= now; });
    if (m_jobs.empty())
        return {};
    std::vector<int> ids;
    for (const Job& job : m_jobs)
        ids.push_back(job.id);
    const std::optional<std::vector<CupsJobState>> states = m_query(ids);
    if (!states || states->size() != m_jobs.size())
        return {};
    QStringList messages;
    std::vector<Job> waiting;
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        const Job& job = m_jobs[i];
        const CupsJobState& state = (*states)[i];
        if (state.state == CupsJobState::State::Waiting) {
            waiting.push_back(job);
            continue;
        }
        if (state.state != CupsJobState::State::Canceled && state.state != CupsJobState::State::Aborted)
            continue;
        QString reason = state.reason.isEmpty() ? QStringLiteral("CUPS gave no reason") : state.reason;
        // The reason's own final period is dropped because the message puts one after it.
        if (reason.endsWith('.'))
            reason.chop(1);
        messages << QStringLiteral("CUPS job %1 of %2 on printer \"%3\" ended %4: %5. It is not printed "
                                   "again by itself")
                        .arg(job.id)
                        .arg(job.document, job.printer,
                             state.state == CupsJobState::State::Canceled ? QStringLiteral("canceled")
                                                                          : QStringLiteral("aborted"),
                             reason);
    }
    m_jobs = std::move(waiting);
    return messages;
}

} // namespace brenvik
