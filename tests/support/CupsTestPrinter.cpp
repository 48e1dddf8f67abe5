/*
 * Sets up a throwaway CUPS printer queue for a test through the lpadmin, cancel, cupsreject and
 * cupsaccept tools, and reads that queue's jobs straight from the scheduler over IPP with libcups.
 * The constructor makes a unique queue name and adds the queue. The destructor cancels the queue's
 * jobs and deletes the queue, but only when the add succeeded. Every tool call goes through Run,
 * which keeps the latest failure in m_error. CupsJobs turns a Get-Jobs response into CupsJob
 * records, and LiveJobs filters those records.
 */
#include "support/CupsTestPrinter.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <cups/cups.h>

namespace brenvik::test {

bool CupsRunning() {
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/"));
    // Statuses up to OK_CONFLICTING are the successful ones. Not-found also means a live scheduler
    // answered, for example one that has no printers.
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
}

bool CupsRequired() {
    return qEnvironmentVariable("BRENVIK_REQUIRE_CUPS") == QLatin1String("1");
}

namespace {
// Each option becomes its own pair, so {"a=1","b=2"} gives {"-o","a=1","-o","b=2"}.
QStringList AsOptions(const QStringList& options) {
    QStringList arguments;
    for (const QString& option : options)
        arguments << "-o" << option;
    return arguments;
}
} // namespace

CupsTestPrinter::CupsTestPrinter(const QString& purpose, const QStringList& options)
    : CupsTestPrinter(purpose, QStringLiteral("file:/dev/null"), AsOptions(options)) {}

CupsTestPrinter::CupsTestPrinter(const QString& purpose, const QString& device,
                                 const QStringList& arguments) {
    // The pid keeps names apart across processes, and this counter keeps them apart within one
    // process, e.g. "brenvik-test-copies-4242-1", then "-2" for the next printer.
    static std::atomic<int> serial{0};
    m_name = QStringLiteral("brenvik-test-%1-%2-%3")
                 .arg(purpose)
                 .arg(QCoreApplication::applicationPid())
                 .arg(++serial);
    // -E enables the queue and makes it accept jobs. m_added decides whether the destructor cleans
    // up.
    m_added = Run("lpadmin", QStringList{"-p", m_name, "-E", "-v", device} + arguments);
}

CupsTestPrinter::~CupsTestPrinter() {
    if (m_added) {
        // Its jobs go with it, and nothing of the test stays in the scheduler.
        Run("cancel", {"-a", "-x", m_name});
        Run("lpadmin", {"-x", m_name});
    }
}

bool CupsTestPrinter::Run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    // A timeout after 30 s, a crash or a nonzero exit all count as failure.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error =
            program + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + p.errorString();
        return false;
    }
    return true;
}

bool CupsTestPrinter::Reject() {
    return Run("cupsreject", {m_name});
}

bool CupsTestPrinter::Accept() {
    return Run("cupsaccept", {m_name});
}

std::vector<CupsJob> CupsJobs(const QString& printer) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printer.toUtf8().constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    // The request names the current user so that the scheduler reports the jobs as their owner
    // sees them.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // "all" also returns completed and cancelled jobs, not just pending ones.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const attributes[] = {"job-id", "copies", "job-name", "job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr,
                  attributes);
    // cupsDoRequest consumes the request. On failure the response is null, the loop ends at once,
    // and the result is empty.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::vector<CupsJob> jobs;
    CupsJob job;
    // Each job's attributes form a group; a separator without a name ends it.
    for (ipp_attribute_t* a = ippFirstAttribute(response);; a = ippNextAttribute(response)) {
        // A null attribute ends the response. A group that never set job-id (id still 0) is
        // dropped, and job is reset before the next group starts.
        if (!a || !ippGetName(a)) {
            if (job.id > 0)
                jobs.push_back(job);
            job = CupsJob();
            if (!a)
                break;
            continue;
        }
        // Skips operation- and printer-group attributes.
        if (ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        const std::string name = ippGetName(a);
        if (name == "job-id")
            job.id = ippGetInteger(a, 0);
        else if (name == "copies")
            job.copies = ippGetInteger(a, 0);
        else if (name == "job-name")
            job.title = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (name == "job-state")
            job.state = ippGetInteger(a, 0);
    }
    ippDelete(response);
    // Sorting makes the order independent of the order in which the scheduler lists jobs.
    std::sort(jobs.begin(), jobs.end(), [](const CupsJob& a, const CupsJob& b) { return a.id < b.id; });
    return jobs;
}

std::vector<CupsJob> LiveJobs(const std::vector<CupsJob>& jobs) {
    std::vector<CupsJob> live;
    std::copy_if(jobs.begin(), jobs.end(), std::back_inserter(live), [](const CupsJob& job) {
        // Only canceled (7) and aborted (8) jobs are dropped. Pending, held, processing, stopped
        // and completed jobs stay.
        return job.state != IPP_JSTATE_CANCELED && job.state != IPP_JSTATE_ABORTED;
    });
    return live;
}

} // namespace brenvik::test
