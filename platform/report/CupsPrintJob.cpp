#include "platform/report/CupsPrintJob.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <cups/cups.h>

namespace brenvik {

namespace {

// The scheduler's reason for the last failed request. A request that never reached the scheduler
// leaves a reason that does not say so (errno of a later call), so that case is named here.
QString LastCupsError() {
    const QString reason = QString::fromUtf8(cupsLastErrorString());
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) {
        const QString server = QString::fromUtf8(cupsServer());
        return QStringLiteral("%1 (the CUPS scheduler at \"%2\" does not answer)")
            .arg(reason, server.startsWith('/') ? server : server + ':' + QString::number(ippPort()));
    }
    httpClose(http);
    return reason;
}

bool LastRequestSucceeded() {
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

// The options of one job; freed with it.
class JobOptions {
public:
    JobOptions() = default;
    ~JobOptions() { cupsFreeOptions(m_count, m_options); }
    JobOptions(const JobOptions&) = delete;
    JobOptions& operator=(const JobOptions&) = delete;

    void Add(const char* name, const QByteArray& value) {
        m_count = cupsAddOption(name, value.constData(), m_count, &m_options);
    }
    int Count() const { return m_count; }
    cups_option_t* Options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t* m_options = nullptr;
};

QByteArray JobUri(int jobId) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d",
                     jobId);
    return uri;
}

// Lets a held job print; false with the scheduler's reason in cupsLastErrorString when refused.
bool Release(int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri(jobId).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/"));
    return LastRequestSucceeded();
}

void Cancel(const QByteArray& printer, const std::vector<int>& jobIds) {
    for (const int id : jobIds)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.constData(), id, 0);
}

// One job with the whole document; its id. Raises with the scheduler's reason, the job cancelled.
int SubmitJob(const QByteArray& printer, const QByteArray& title, QFile& pdf, int copies, bool hold) {
    const QString name = QString::fromUtf8(printer);
    JobOptions options;
    options.Add("copies", QByteArray::number(copies));
    // Whole sets, one after another, as a document of several pages is expected to come out.
    if (copies > 1)
        options.Add("Collate", "True");
    if (hold)
        options.Add("job-hold-until", "indefinite");
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.constData(), title.constData(), options.Count(),
                                 options.Options());
    if (id <= 0)
        throw Exception(
            QStringLiteral("CUPS refused a job for printer \"%1\": %2").arg(name, LastCupsError()));

    QString failure;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.constData(), id, title.constData(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE) {
        failure = LastCupsError();
    } else if (!pdf.seek(0)) {
        failure = pdf.errorString();
    } else {
        char buffer[64 * 1024];
        qint64 read = 0;
        while (failure.isEmpty() && (read = pdf.read(buffer, sizeof buffer)) > 0)
            if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, size_t(read)) != HTTP_STATUS_CONTINUE)
                failure = LastCupsError();
        if (failure.isEmpty() && read < 0)
            failure = QStringLiteral("cannot read the print file: %1").arg(pdf.errorString());
        // Only a document sent whole is finished; CUPS answers for all of it here.
        if (failure.isEmpty() &&
            cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.constData()) > IPP_STATUS_OK_CONFLICTING)
            failure = LastCupsError();
    }
    if (!failure.isEmpty()) {
        Cancel(printer, {id});
        throw Exception(QStringLiteral("CUPS did not take the document of job %1 for printer \"%2\": %3")
                            .arg(id)
                            .arg(name, failure));
    }
    return id;
}

} // namespace

int CupsPrintJob::MaxCopies(const QString& printer, int fallback) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printer.toUtf8().constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "copies-supported");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    int upper = fallback;
    if (ipp_attribute_t* range = ippFindAttribute(response, "copies-supported", IPP_TAG_RANGE)) {
        int most = 0;
        ippGetRange(range, 0, &most);
        if (most >= 1)
            upper = most;
    }
    ippDelete(response);
    return upper;
}

std::vector<int> CupsPrintJob::Submit(const QString& printer, const QString& title, const QString& pdfFile,
                                      const std::vector<int>& jobCopies) {
    QFile pdf(pdfFile);
    if (!pdf.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot read the print file \"%1\": %2").arg(pdfFile, pdf.errorString()));
    const QByteArray name = printer.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const bool hold = jobCopies.size() > 1;
    std::vector<int> ids;
    try {
        for (const int copies : jobCopies)
            ids.push_back(SubmitJob(name, jobTitle, pdf, copies, hold));
    } catch (const Exception&) {
        Cancel(name, ids);
        throw;
    }
    if (hold) {
        for (size_t i = 0; i < ids.size(); ++i)
            if (!Release(ids[i])) {
                const QString reason = LastCupsError();
                // The jobs released so far print; the rest do not.
                Cancel(name, std::vector<int>(ids.begin() + qsizetype(i), ids.end()));
                throw Exception(QStringLiteral("CUPS did not release job %1 of %2 for printer \"%3\": %4")
                                    .arg(ids[i])
                                    .arg(ids.size())
                                    .arg(printer, reason));
            }
    }
    return ids;
}

} // namespace brenvik
