#pragma once

#include "platform/core/Exception.h"
#include "platform/report/CupsCall.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace brenvik {

// Some jobs of a document were released to print and the others were cancelled: the document is
// out in part, and printing it again would print the released copies twice. The message says which.
class PartlyPrinted : public Exception {
public:
    using Exception::Exception;
};

// What the scheduler says of a job it took.
struct CupsJobState {
    enum class State {
        Waiting,   // pending, held, printing or stopped: not ended yet
        Completed, // printed
        Canceled,  // by a user, by CUPS or by the printer
        Aborted,   // by CUPS for an error
        Gone,      // the scheduler keeps it no longer
    };
    State state = State::Waiting;
    // Why it ended so, in CUPS's words: its message on the job, else the job's state reasons.
    QString reason;
};

// The whole document of a job was sent, CUPS's answer never came, and CUPS could not be asked
// whether it holds the document: the job may print or not. The message names the job.
class JobInDoubt : public Exception {
public:
    JobInDoubt(const QString& message, QString printer, int jobId)
        : Exception(message), m_printer(std::move(printer)), m_jobId(jobId) {}
    const QString& Printer() const { return m_printer; }
    int JobId() const { return m_jobId; }

private:
    QString m_printer;
    int m_jobId;
};

// What the scheduler holds of a job.
enum class JobHolding {
    Whole,   // the whole document: the job prints (or printed) as any job CUPS accepted
    InPart,  // less than the whole document: the job cannot print it
    Unknown, // the scheduler did not say
};

// Hands a PDF file to a CUPS printer through libcups, checking every step, so that a job counts as
// printed only when the scheduler took the whole document and answered with a job id. Every call
// runs on a thread of its own over a connection of its own, bounded as the CupsWait says, while the
// calling thread's event loop keeps running.
class CupsPrintJob {
public:
    // The installed printers (with their instances, "printer/instance") and the user's default
    // printer, as lpstat and the print dialogs see them; no list, and no default printer, when the
    // scheduler does not answer.
    static std::optional<QStringList> Printers(const CupsWait& wait);
    static QString DefaultPrinter(const CupsWait& wait);

    // The most copies the printer makes of one job ("copies-supported"); fallback when the
    // scheduler does not say.
    static int MaxCopies(const QString& printer, int fallback, const CupsWait& wait);
    // Whether the printer takes jobs now ("printer-is-accepting-jobs"); nothing when the scheduler
    // does not say.
    static std::optional<bool> AcceptsJobs(const QString& printer, const CupsWait& wait);

    // What the scheduler says of each job, in the order of jobIds, asked over one connection; nothing
    // when it did not answer.
    static std::optional<std::vector<CupsJobState>> JobStates(const std::vector<int>& jobIds,
                                                              const CupsWait& wait);

    // The paper a page of that size (in millimetres) is printed on, by its name in IPP
    // ("iso_a4_210x297mm"); a page wider than high is the same paper turned. A size without a name
    // of its own is named by its measures ("custom_100x123mm_100x123mm"); empty for no size.
    static QByteArray Media(const QSizeF& pageMm);

    // Submits the PDF to the printer under the title, as one job per entry of jobCopies (that many
    // copies each), asking for the paper of pageMm (CUPS maps it to the printer's own, and a printer
    // without it follows CUPS's rules for a missing paper). With more than one job, every job is held until
    // all of them were accepted and then handed back to the printer's own hold policy (printed at once unless
    // the printer holds its jobs), so a failure on the way prints none. Returns the job ids. Raises
    // brenvik::Exception with the scheduler's own reason, or the time it did not answer; the jobs
    // made before the failure are cancelled. Raises PartlyPrinted when handing back failed after
    // some jobs were handed back: those print, the others are cancelled. A job whose answer was lost
    // after the whole document was sent is asked about over a fresh connection: held whole, it
    // counts as accepted; held in part, it fails as above; when the scheduler does not say, a single
    // job raises JobInDoubt (it is not cancelled), and held jobs fail as above.
    static std::vector<int> Submit(const QString& printer, const QString& title, const QString& pdfFile,
                                   const QSizeF& pageMm, const std::vector<int>& jobCopies,
                                   const CupsWait& wait);

    // Asks the scheduler what it holds of a job in doubt; a job held in part is cancelled.
    static JobHolding Settle(const QString& printer, int jobId, const CupsWait& wait);
};

} // namespace brenvik
