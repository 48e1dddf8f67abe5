#pragma once

#include <QString>
#include <vector>

namespace brenvik {

// Hands a PDF file to a CUPS printer through libcups, checking every step, so that a job counts as
// printed only when the scheduler took the whole document and answered with a job id.
class CupsPrintJob {
public:
    // The most copies the printer makes of one job ("copies-supported"); fallback when the
    // scheduler does not say.
    static int MaxCopies(const QString& printer, int fallback);

    // Submits the PDF to the printer under the title, as one job per entry of jobCopies (that many
    // copies each). With more than one job, every job is held until all of them were accepted and
    // then released, so a failure on the way prints none. Returns the job ids. Raises
    // brenvik::Exception with the scheduler's own reason; the jobs made before the failure are
    // cancelled.
    static std::vector<int> Submit(const QString& printer, const QString& title, const QString& pdfFile,
                                   const std::vector<int>& jobCopies);
};

} // namespace brenvik
