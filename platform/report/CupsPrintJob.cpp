#include "platform/report/CupsPrintJob.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cups/cups.h>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>

namespace brenvik {

namespace {

// The last request on the link was answered with success.
bool Succeeded(const CupsLink& link) {
    return !link.Interrupted() && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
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

QByteArray PrinterUri(const QByteArray& printer) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printer.constData());
    return uri;
}

QByteArray JobUri(int jobId) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d",
                     jobId);
    return uri;
}

// The response of a request, freed with it; null when none came, or when the link may make no
// more steps (the request is then not sent).
class Response {
public:
    Response(CupsLink& link, ipp_t* request, const char* resource) {
        if (link.Arm())
            m_ipp = cupsDoRequest(link.Http(), request, resource);
        else
            ippDelete(request);
    }
    ~Response() { ippDelete(m_ipp); }
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    ipp_attribute_t* Find(const char* name, ipp_tag_t tag) const {
        return ippFindAttribute(m_ipp, name, tag);
    }

private:
    ipp_t* m_ipp = nullptr;
};

// The printer's attributes of that name.
ipp_t* AttributesRequest(const QByteArray& printerUri, const std::vector<const char*>& attributes) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.constData());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(attributes.size()),
                  nullptr, attributes.data());
    return request;
}

ipp_t* PrinterAttributesRequest(const QByteArray& printer, const std::vector<const char*>& attributes) {
    return AttributesRequest(PrinterUri(printer), attributes);
}

// When the printer lets its jobs print of its own accord (its "job-hold-until-default"): a keyword
// such as "no-hold" or "indefinite", or a time of day. Raises with the reason when not answered.
struct HoldPolicy {
    QByteArray value = "no-hold";
    ipp_tag_t tag = IPP_TAG_KEYWORD;
};

HoldPolicy PrinterHoldPolicy(CupsLink& link, const QByteArray& printer) {
    const Response response(link, PrinterAttributesRequest(printer, {"job-hold-until-default"}), "/");
    if (!Succeeded(link))
        throw Exception(QStringLiteral("CUPS did not say how printer \"%1\" holds its jobs: %2")
                            .arg(QString::fromUtf8(printer), link.Failure()));
    HoldPolicy policy;
    ipp_attribute_t* hold = response.Find("job-hold-until-default", IPP_TAG_ZERO);
    if (hold && (ippGetValueTag(hold) == IPP_TAG_KEYWORD || ippGetValueTag(hold) == IPP_TAG_NAME)) {
        policy.value = ippGetString(hold, 0, nullptr);
        policy.tag = ippGetValueTag(hold);
    }
    return policy;
}

// Hands a job that the agent held back to the printer's own hold policy: under "no-hold" it prints,
// under a hold of the printer's it stays held as the printer's other jobs do. False with the reason
// in link.Failure() when refused.
bool HandBack(CupsLink& link, int jobId, const HoldPolicy& policy) {
    ipp_t* request = ippNewRequest(IPP_OP_SET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri(jobId).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_JOB, policy.tag, "job-hold-until", nullptr, policy.value.constData());
    const Response response(link, request, "/jobs/");
    return Succeeded(link);
}

// The job's attributes of those names.
template <size_t N> ipp_t* JobAttributesRequest(int jobId, const char* const (&attributes)[N]) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, JobUri(jobId).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(N), nullptr,
                  attributes);
    return request;
}

// What the scheduler says of the job; raises with the reason when it does not answer.
CupsJobState AskJob(CupsLink& link, int jobId) {
    static const char* const attributes[] = {"job-state", "job-printer-state-message", "job-state-message",
                                             "job-state-reasons"};
    const Response response(link, JobAttributesRequest(jobId, attributes), "/");
    CupsJobState job;
    if (!link.Interrupted() && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        job.state = CupsJobState::State::Gone;
        return job;
    }
    ipp_attribute_t* state = response.Find("job-state", IPP_TAG_ENUM);
    if (!Succeeded(link) || !state)
        throw Exception(
            QStringLiteral("CUPS did not say what became of job %1: %2").arg(jobId).arg(link.Failure()));
    switch (ippGetInteger(state, 0)) {
    case IPP_JSTATE_COMPLETED:
        job.state = CupsJobState::State::Completed;
        break;
    case IPP_JSTATE_CANCELED:
        job.state = CupsJobState::State::Canceled;
        break;
    case IPP_JSTATE_ABORTED:
        job.state = CupsJobState::State::Aborted;
        break;
    default:
        job.state = CupsJobState::State::Waiting;
    }
    for (const char* message : {"job-printer-state-message", "job-state-message"})
        if (ipp_attribute_t* text = response.Find(message, IPP_TAG_ZERO); text && job.reason.isEmpty())
            job.reason = QString::fromUtf8(ippGetString(text, 0, nullptr)).trimmed();
    if (ipp_attribute_t* reasons = response.Find("job-state-reasons", IPP_TAG_KEYWORD);
        reasons && job.reason.isEmpty()) {
        QStringList keywords;
        for (int i = 0; i < ippGetCount(reasons); ++i)
            keywords << QString::fromUtf8(ippGetString(reasons, i, nullptr));
        job.reason = keywords.join(QStringLiteral(", "));
    }
    return job;
}

// Cancels the jobs over a connection of its own (the one that failed may be stuck in the middle of
// a request); the ids that could not be cancelled.
std::vector<int> Cancel(CupsCall& call, const QByteArray& printer, const std::vector<int>& jobIds) {
    if (jobIds.empty())
        return {};
    std::unique_ptr<CupsLink> link;
    try {
        link = call.NewCleanUpLink();
    } catch (const Exception&) {
        return jobIds;
    }
    std::vector<int> failed;
    for (const int id : jobIds)
        if (!link->Arm() || (cupsCancelJob2(link->Http(), printer.constData(), id, 0), !Succeeded(*link)))
            failed.push_back(id);
    return failed;
}

QString IdList(const std::vector<int>& ids) {
    QStringList texts;
    for (const int id : ids)
        texts << QString::number(id);
    return texts.join(QStringLiteral(", "));
}

// What the scheduler holds of the job; why it did not say in *why (when given).
JobHolding AskHolding(CupsLink& link, int jobId, QString* why) {
    static const char* const attributes[] = {"job-state-reasons", "number-of-documents"};
    const Response response(link, JobAttributesRequest(jobId, attributes), "/");
    ipp_attribute_t* documents = response.Find("number-of-documents", IPP_TAG_INTEGER);
    if (!Succeeded(link) || !documents) {
        if (why)
            *why = Succeeded(link) ? QStringLiteral("it does not count the job's documents") : link.Failure();
        return JobHolding::Unknown;
    }
    // A job still waiting for its document says so, also once it holds a first one.
    ipp_attribute_t* reasons = response.Find("job-state-reasons", IPP_TAG_KEYWORD);
    const bool incoming = reasons && ippContainsString(reasons, "job-incoming");
    return ippGetInteger(documents, 0) >= 1 && !incoming ? JobHolding::Whole : JobHolding::InPart;
}

// Asks over a fresh connection what the scheduler holds of a job whose answer was lost on another:
// as a clean-up, so that an ending program is held only moments.
JobHolding AskJobAfresh(CupsCall& call, int jobId, QString& why) {
    try {
        return AskHolding(*call.NewCleanUpLink(), jobId, &why);
    } catch (const Exception& e) {
        why = e.Message();
        return JobHolding::Unknown;
    }
}

// Creates a job on the printer with the options over the link alone; 0 when refused. libcups's own
// cupsCreateJob looks the printer up on its default connection as well, which no bound covers.
int CreateJob(CupsLink& link, const QByteArray& printer, const QByteArray& title, const JobOptions& options) {
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri(printer).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    cupsEncodeOptions2(request, options.Count(), options.Options(), IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, options.Count(), options.Options(), IPP_TAG_JOB);
    const Response response(link, request, ("/printers/" + printer).constData());
    ipp_attribute_t* id = response.Find("job-id", IPP_TAG_INTEGER);
    return Succeeded(link) && id ? ippGetInteger(id, 0) : 0;
}

// Creates one job, its id added to created as soon as CUPS gave one, and sends it the whole
// document. Raises with the reason, or JobInDoubt for a single job (not held) whose answer was lost
// after the whole document and which the scheduler cannot say it holds. False when the link is
// spent (its answer was lost) and the next job needs a new one.
bool SubmitJob(CupsCall& call, CupsLink& link, const QByteArray& printer, const QByteArray& title, QFile& pdf,
               const QByteArray& media, int copies, bool hold, std::vector<int>& created) {
    const QString name = QString::fromUtf8(printer);
    JobOptions options;
    options.Add("copies", QByteArray::number(copies));
    // Without it the page is fitted to the queue's default paper (an A4 form scaled onto Letter).
    if (!media.isEmpty())
        options.Add("media", media);
    // Whole sets, one after another, as a document of several pages is expected to come out.
    if (copies > 1)
        options.Add("Collate", "True");
    if (hold)
        options.Add("job-hold-until", "indefinite");
    const int id = CreateJob(link, printer, title, options);
    if (id <= 0)
        throw Exception(
            QStringLiteral("CUPS refused a job for printer \"%1\": %2").arg(name, link.Failure()));
    created.push_back(id);

    QString failure;
    if (!link.Arm() ||
        cupsStartDocument(link.Http(), printer.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE ||
        link.Interrupted()) {
        failure = link.Failure();
    } else if (!pdf.seek(0)) {
        failure = pdf.errorString();
    } else {
        char buffer[64 * 1024];
        qint64 read = 0;
        while (failure.isEmpty() && (read = pdf.read(buffer, sizeof buffer)) > 0) {
            if (!link.Arm() ||
                cupsWriteRequestData(link.Http(), buffer, size_t(read)) != HTTP_STATUS_CONTINUE ||
                link.Interrupted())
                failure = link.Failure();
        }
        if (failure.isEmpty() && read < 0)
            failure = QStringLiteral("cannot read the print file: %1").arg(pdf.errorString());
        if (failure.isEmpty() && !link.Arm())
            failure = link.Failure();
        // Only a document sent whole is finished; CUPS answers for all of it here. When that answer
        // is lost, the job may have been taken all the same: the scheduler is asked, so that a job
        // it holds whole is neither cancelled nor printed again.
        if (failure.isEmpty() && (cupsFinishDocument(link.Http(), printer.constData()), !Succeeded(link))) {
            failure = link.Failure();
            QString why;
            switch (AskJobAfresh(call, id, why)) {
            case JobHolding::Whole:
                return false;
            case JobHolding::InPart:
                break;
            case JobHolding::Unknown:
                if (!hold)
                    throw JobInDoubt(QStringLiteral("CUPS's answer about the document of job %1 for printer "
                                                    "\"%2\" never came (%3), and CUPS could not say whether "
                                                    "it holds the whole document (%4): job %1 may print")
                                         .arg(id)
                                         .arg(name, failure, why),
                                     name, id);
                break;
            }
        }
    }
    if (!failure.isEmpty())
        throw Exception(QStringLiteral("CUPS did not take the document of job %1 for printer \"%2\": %3")
                            .arg(id)
                            .arg(name, failure));
    return true;
}

// Hands the held jobs back one after another. A failure before any was handed back raises an
// Exception (the caller cancels them all); a later one cancels the jobs not handed back and raises a
// PartlyPrinted that says what prints and what not.
void HandBackAll(CupsCall& call, CupsLink& link, const QByteArray& printer, const std::vector<int>& ids,
                 const std::vector<int>& jobCopies) {
    const HoldPolicy policy = PrinterHoldPolicy(link, printer);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (HandBack(link, ids[i], policy))
            continue;
        QString message = QStringLiteral("CUPS did not release job %1 (%2 of %3) for printer \"%4\": %5")
                              .arg(ids[i])
                              .arg(i + 1)
                              .arg(ids.size())
                              .arg(QString::fromUtf8(printer), link.Failure());
        if (i == 0)
            throw Exception(message + QStringLiteral("; nothing was printed"));
        const auto firstKept = ids.begin() + qsizetype(i);
        const std::vector<int> uncancelled = Cancel(call, printer, std::vector<int>(firstKept, ids.end()));
        const int asked = std::accumulate(jobCopies.begin(), jobCopies.end(), 0);
        const int released = std::accumulate(jobCopies.begin(), jobCopies.begin() + qsizetype(i), 0);
        const std::vector<int> releasedIds(ids.begin(), firstKept);
        message += (releasedIds.size() == 1
                        ? QStringLiteral(". Job %1 with %2 of the %3 copies was released and prints")
                        : QStringLiteral(". Jobs %1 with %2 of the %3 copies were released and print"))
                       .arg(IdList(releasedIds))
                       .arg(released)
                       .arg(asked);
        message += asked - released == 1
                       ? QStringLiteral("; the other copy was not printed")
                       : QStringLiteral("; the other %1 copies were not printed").arg(asked - released);
        if (uncancelled.size() == 1)
            message += QStringLiteral(" (job %1 could not be cancelled and stays held)").arg(uncancelled[0]);
        else if (!uncancelled.empty())
            message +=
                QStringLiteral(" (jobs %1 could not be cancelled and stay held)").arg(IdList(uncancelled));
        throw PartlyPrinted(message);
    }
}

// Runs the work as one call to the scheduler; false when it raised (no answer, a failure the work
// raised, the program ending): for questions whose callers fall back on what they know.
bool Asked(const CupsWait& wait, const std::function<void(CupsCall&)>& work) {
    try {
        CupsCall(wait).Run(work);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// The scheduler's printers and the user's default one, as libcups lists destinations.
struct Destinations {
    QStringList names;
    QString defaultName;
};

// Empty when the scheduler did not answer (an empty list of printers is an answer).
std::optional<Destinations> ListDestinations(const CupsWait& wait) {
    Destinations found;
    const bool asked = Asked(wait, [&found](CupsCall& call) {
        const std::unique_ptr<CupsLink> link = call.NewLink();
        const auto answered = [&link] {
            return !link->Interrupted() && (cupsLastError() <= IPP_STATUS_OK_CONFLICTING ||
                                            cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND);
        };
        // libcups asks for the destinations in more than one request and goes on after one was
        // given up, so one request of the agent's own, which stops there, shows first that the
        // scheduler answers.
        {
            const Response probe(*link, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
            if (!answered())
                throw Exception(link->Failure());
        }
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(link->Http(), &dests);
        const bool listed = count > 0 || answered();
        for (int i = 0; i < count; ++i) {
            QString name = QString::fromUtf8(dests[i].name);
            if (dests[i].instance)
                name += '/' + QString::fromUtf8(dests[i].instance);
            found.names << name;
            if (dests[i].is_default)
                found.defaultName = name;
        }
        cupsFreeDests(count, dests);
        if (!listed)
            throw Exception(link->Failure());
    });
    if (!asked)
        return std::nullopt;
    return found;
}

} // namespace

std::optional<QStringList> CupsPrintJob::Printers(const CupsWait& wait) {
    const std::optional<Destinations> found = ListDestinations(wait);
    if (!found)
        return std::nullopt;
    return found->names;
}

QString CupsPrintJob::DefaultPrinter(const CupsWait& wait) {
    const std::optional<Destinations> found = ListDestinations(wait);
    return found ? found->defaultName : QString();
}

namespace {

// Asks the scheduler for the printer's attribute and hands the answer to read; false when the
// scheduler did not answer.
bool AskPrinter(const QString& printer, const std::vector<const char*>& attributes, const CupsWait& wait,
                const std::function<void(const Response&)>& read) {
    return Asked(wait, [&](CupsCall& call) {
        const std::unique_ptr<CupsLink> link = call.NewLink();
        const Response response(*link, PrinterAttributesRequest(printer.toUtf8(), attributes), "/");
        if (!Succeeded(*link))
            throw Exception(link->Failure());
        read(response);
    });
}

// The upper end of the answer's "copies-supported"; 0 when it has none.
int MostCopies(const Response& response) {
    int most = 0;
    if (ipp_attribute_t* range = response.Find("copies-supported", IPP_TAG_RANGE))
        ippGetRange(range, 0, &most);
    return std::max(most, 0);
}

// The most copies of one job that the printers behind IPP queues state, by device URI. A printer
// states it once for good; one that did not answer is asked again only after kDeviceRetryMs, so
// that jobs for a printer switched off do not each wait for it.
constexpr qint64 kDeviceRetryMs = 60000;
constexpr int kDeviceAnswerSeconds = 3;
struct DeviceCopies {
    int most = 0;
    qint64 retryAtMs = 0;
};
std::mutex g_deviceCopiesMutex;
std::map<QByteArray, DeviceCopies> g_deviceCopies;

// The most copies the printer at an IPP device URI makes of one job, as it states it; 0 when the
// device is no IPP printer, does not answer, or makes one copy a job (CUPS then makes the copies).
int DeviceMaxCopies(const QByteArray& deviceUri, const CupsWait& wait) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, deviceUri.constData(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        (qstrcmp(scheme, "ipp") != 0 && qstrcmp(scheme, "ipps") != 0))
        return 0;
    const qint64 now = QDeadlineTimer::current().deadline();
    {
        const std::lock_guard lock(g_deviceCopiesMutex);
        const auto known = g_deviceCopies.find(deviceUri);
        if (known != g_deviceCopies.end() && (known->second.most > 0 || now < known->second.retryAtMs))
            return known->second.most > 1 ? known->second.most : 0;
    }
    DeviceCopies found{0, now + kDeviceRetryMs};
    CupsWait deviceWait = wait;
    deviceWait.answerSeconds = std::min(wait.answerSeconds, kDeviceAnswerSeconds);
    Asked(deviceWait, [&](CupsCall& call) {
        CupsEndpoint device;
        device.server = host;
        device.port = port;
        device.encryption =
            qstrcmp(scheme, "ipps") == 0 ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED;
        const std::unique_ptr<CupsLink> link = call.NewLink(device);
        const Response response(*link, AttributesRequest(deviceUri, {"copies-supported"}), resource);
        if (Succeeded(*link))
            found.most = MostCopies(response);
    });
    const std::lock_guard lock(g_deviceCopiesMutex);
    g_deviceCopies[deviceUri] = found;
    return found.most > 1 ? found.most : 0;
}

} // namespace

int CupsPrintJob::MaxCopies(const QString& printer, int fallback, const CupsWait& wait) {
    int upper = fallback;
    QByteArray device;
    AskPrinter(printer, {"copies-supported", "device-uri"}, wait, [&](const Response& response) {
        if (const int most = MostCopies(response); most >= 1)
            upper = most;
        if (ipp_attribute_t* uri = response.Find("device-uri", IPP_TAG_URI))
            device = ippGetString(uri, 0, nullptr);
    });
    // CUPS states its own limit for an IPP queue (9999), and cancels a job above the printer's.
    if (const int deviceMost = device.isEmpty() ? 0 : DeviceMaxCopies(device, wait); deviceMost > 0)
        upper = std::min(upper, deviceMost);
    return upper;
}

std::optional<bool> CupsPrintJob::AcceptsJobs(const QString& printer, const CupsWait& wait) {
    std::optional<bool> accepts;
    AskPrinter(printer, {"printer-is-accepting-jobs"}, wait, [&accepts](const Response& response) {
        if (ipp_attribute_t* accepting = response.Find("printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
            accepts = ippGetBoolean(accepting, 0) != 0;
    });
    return accepts;
}

std::optional<std::vector<CupsJobState>> CupsPrintJob::JobStates(const std::vector<int>& jobIds,
                                                                 const CupsWait& wait) {
    std::vector<CupsJobState> states;
    const bool asked = Asked(wait, [&](CupsCall& call) {
        const std::unique_ptr<CupsLink> link = call.NewLink();
        for (const int id : jobIds)
            states.push_back(AskJob(*link, id));
    });
    if (!asked)
        return std::nullopt;
    return states;
}

QByteArray CupsPrintJob::Media(const QSizeF& pageMm) {
    // Hundredths of millimetres, the short side first: paper is named upright.
    const int shortSide = qRound(std::min(pageMm.width(), pageMm.height()) * 100);
    const int longSide = qRound(std::max(pageMm.width(), pageMm.height()) * 100);
    const pwg_media_t* media = pwgMediaForSize(shortSide, longSide);
    return media && media->pwg ? QByteArray(media->pwg) : QByteArray();
}

std::vector<int> CupsPrintJob::Submit(const QString& printer, const QString& title, const QString& pdfFile,
                                      const QSizeF& pageMm, const std::vector<int>& jobCopies,
                                      const CupsWait& wait) {
    QFile pdf(pdfFile);
    if (!pdf.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot read the print file \"%1\": %2").arg(pdfFile, pdf.errorString()));
    const QByteArray name = printer.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const QByteArray media = Media(pageMm);
    const bool hold = jobCopies.size() > 1;
    std::vector<int> ids;
    CupsCall(wait).Run([&](CupsCall& call) {
        std::unique_ptr<CupsLink> link;
        try {
            link = call.NewLink();
        } catch (const Exception& e) {
            throw Exception(
                QStringLiteral("CUPS took no job for printer \"%1\": %2").arg(printer, e.Message()));
        }
        try {
            for (const int copies : jobCopies) {
                if (!link)
                    link = call.NewLink();
                if (!SubmitJob(call, *link, name, jobTitle, pdf, media, copies, hold, ids))
                    link.reset();
            }
            if (hold) {
                if (!link)
                    link = call.NewLink();
                HandBackAll(call, *link, name, ids, jobCopies);
            }
        } catch (const PartlyPrinted&) {
            throw;
        } catch (const JobInDoubt&) {
            // Cancelling a job that may print whole could cut it off half-way.
            throw;
        } catch (const Exception&) {
            // Nothing of the document stays with the scheduler, half sent or whole.
            Cancel(call, name, ids);
            throw;
        }
    });
    return ids;
}

JobHolding CupsPrintJob::Settle(const QString& printer, int jobId, const CupsWait& wait) {
    JobHolding holding = JobHolding::Unknown;
    const bool asked = Asked(wait, [&](CupsCall& call) {
        holding = AskHolding(*call.NewLink(), jobId, nullptr);
        if (holding == JobHolding::InPart)
            Cancel(call, printer.toUtf8(), {jobId});
    });
    return asked ? holding : JobHolding::Unknown;
}

} // namespace brenvik
