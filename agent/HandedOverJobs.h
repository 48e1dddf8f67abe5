#pragma once

#include "platform/report/CupsPrintJob.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace brenvik {

// The jobs the agent handed to CUPS lately, looked at for a bounded time after the hand-over: a job
// that ends canceled or aborted (a jam the printer reports, options the printer cannot take) is
// named with its document, so that someone can print it again. Nothing is printed again by itself:
// the printer may have printed part of it.
class HandedOverJobs {
public:
    // How long after its hand-over a job is looked at when CUPS does not say it ended.
    static constexpr qint64 kWatchMs = 5 * 60 * 1000;

    using StatesQuery =
        std::function<std::optional<std::vector<CupsJobState>>(const std::vector<int>& jobIds)>;
    // query: what CUPS says of the jobs; nowMs: a monotonic clock, in ms.
    HandedOverJobs(StatesQuery query, std::function<qint64()> nowMs);

    // The jobs of one document ("Фактура 0000001234 (queue row 7)") handed to the printer.
    void Add(const QString& document, const QString& printer, const std::vector<int>& jobIds);
    // Asks what became of the jobs looked at, forgets those that ended or whose time is over, and
    // gives one message for each that ended canceled or aborted. While the scheduler does not answer,
    // the jobs are kept (until their time is over).
    QStringList Check();
    bool Empty() const { return m_jobs.empty(); }

private:
    struct Job {
        int id = 0;
        QString document;
        QString printer;
        qint64 untilMs = 0;
    };

    StatesQuery m_query;
    std::function<qint64()> m_nowMs;
    std::vector<Job> m_jobs;
};

} // namespace brenvik
