#pragma once

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace brenvik::test {

// Whether the CUPS scheduler answers (over the connection libcups would use now).
bool CupsRunning();
// Where a run must print (BRENVIK_REQUIRE_CUPS=1: tools/test.sh sets it in CI), tests that need
// CUPS fail instead of skipping when it is not there.
bool CupsRequired();

// Ends the current test when CUPS cannot be used: a failure where CUPS is required, else a skip.
#define BRENVIK_NEED_CUPS(condition, why)                                                                    \
    if (!(condition)) {                                                                                      \
        if (::brenvik::test::CupsRequired())                                                                 \
            GTEST_FAIL() << (why) << " (BRENVIK_REQUIRE_CUPS is set)";                                       \
        else                                                                                                 \
            GTEST_SKIP() << (why);                                                                           \
    }

// A CUPS job as its owner sees it.
struct CupsJob {
    int id = 0;
    int copies = 1;
    QString title;
    int state = 0; // IPP job state: 3 pending, 4 held, 5 processing, 7 canceled, 9 completed, ...
};

// Every job of the printer, as their owner sees them, in the order of their ids.
std::vector<CupsJob> CupsJobs(const QString& printer);
// The jobs that were not cancelled or aborted: printed, printing or still to print.
std::vector<CupsJob> LiveJobs(const std::vector<CupsJob>& jobs);

// A printer of the test's own on the real scheduler, with a unique name; removed again, with its
// jobs, when the object goes. Accepts jobs until Reject().
class CupsTestPrinter {
public:
    // A raw printer writing to /dev/null. options: further lpadmin options of the printer
    // ("job-hold-until-default=indefinite").
    explicit CupsTestPrinter(const QString& purpose, const QStringList& options = {});
    // A printer on the device, made with further lpadmin arguments ({"-m", "everywhere"}).
    CupsTestPrinter(const QString& purpose, const QString& device, const QStringList& arguments);
    ~CupsTestPrinter();
    CupsTestPrinter(const CupsTestPrinter&) = delete;
    CupsTestPrinter& operator=(const CupsTestPrinter&) = delete;

    // False when lpadmin could not add it (the reason in Error()).
    bool Added() const { return m_added; }
    const QString& Error() const { return m_error; }
    const QString& Name() const { return m_name; }

    bool Reject();
    bool Accept();
    std::vector<CupsJob> Jobs() const { return CupsJobs(m_name); }

private:
    bool Run(const QString& program, const QStringList& arguments);

    QString m_name;
    QString m_error;
    bool m_added = false;
};

} // namespace brenvik::test
