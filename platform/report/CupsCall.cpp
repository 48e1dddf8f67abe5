#include "platform/report/CupsCall.h"

#include "platform/core/EndRequest.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cups/cups.h>
#include <thread>

namespace brenvik {

namespace {

// How often a wait on the scheduler looks whether it was given up or is past its time.
constexpr double kWaitSliceSeconds = 0.1;
// How often the calling thread asks whether the call is to be given up, and how often it looks
// whether the call ended while it waits without its event loop.
constexpr int kGiveUpCheckMs = 50;
constexpr int kAloneCheckMs = 2;

const QString kEnding =
    QStringLiteral("the program is ending, the print system's answer is no longer awaited");

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString NotAnswering(const CupsEndpoint& endpoint) {
    const QString server = QString::fromUtf8(endpoint.server);
    return QStringLiteral("the CUPS scheduler at \"%1\" does not answer")
        .arg(server.startsWith('/') ? server : server + ':' + QString::number(endpoint.port));
}

} // namespace

namespace {
thread_local int t_eventsRun = 0;
} // namespace

CupsEventsRun::CupsEventsRun() {
    ++t_eventsRun;
}

CupsEventsRun::~CupsEventsRun() {
    --t_eventsRun;
}

bool CupsEventsRun::Active() {
    return t_eventsRun > 0;
}

CupsEndpoint::CupsEndpoint()
    : server(cupsServer()), port(ippPort()), encryption(int(cupsEncryption())), user(cupsUser()) {}

void CupsEndpoint::Apply() const {
    cupsSetServer(server.constData());
    ippSetPort(port);
    cupsSetEncryption(http_encryption_t(encryption));
    cupsSetUser(user.constData());
}

http_t* CupsEndpoint::Connect(int timeoutMs, int* cancel) const {
    return httpConnect2(server.constData(), port, nullptr, AF_UNSPEC, http_encryption_t(encryption), 1,
                        std::max(timeoutMs, 1), cancel);
}

void CupsGiveUp::Set() {
    qint64 unset = 0;
    if (m_atMs.compare_exchange_strong(unset, NowMs()))
        std::atomic_ref<int>(m_cancel).store(1);
}

void CupsGiveUp::Poll() {
    if (IsSet() && CleanUpStartLeftMs() <= 0)
        std::atomic_ref<int>(m_cleanUpCancel).store(1);
}

qint64 CupsGiveUp::CleanUpStartLeftMs() const {
    return AtMs() + kCleanUpStartMs - NowMs();
}

CupsLink::CupsLink(const CupsEndpoint& endpoint, int answerSeconds, CupsGiveUp* giveUp, bool cleanUp)
    : m_endpoint(endpoint), m_answerSeconds(std::max(answerSeconds, 1)), m_giveUp(giveUp),
      m_cleanUp(cleanUp) {
    int timeoutMs = m_answerSeconds * 1000;
    if (GivenUp())
        timeoutMs = int(std::min<qint64>(timeoutMs, m_giveUp->CleanUpStartLeftMs()));
    if (timeoutMs > 0 && (cleanUp || !GivenUp()))
        m_http = endpoint.Connect(timeoutMs, giveUp ? giveUp->ConnectCancel(cleanUp) : nullptr);
    if (!m_http)
        throw Exception(GivenUp() ? kEnding : NotAnswering(endpoint));
    httpSetTimeout(m_http, kWaitSliceSeconds, &CupsLink::OnTimeout, this);
    if (GivenUp() && !Answers()) {
        httpClose(m_http);
        throw Exception(kEnding);
    }
    Arm();
}

bool CupsLink::Answers() {
    if (!Arm())
        return false;
    httpClearFields(m_http);
    if (httpOptions(m_http, "/") != 0)
        return false;
    http_status_t status = HTTP_STATUS_CONTINUE;
    while ((status = httpUpdate(m_http)) == HTTP_STATUS_CONTINUE) {
    }
    httpFlush(m_http);
    return !Interrupted() && status != HTTP_STATUS_ERROR;
}

CupsLink::~CupsLink() {
    httpClose(m_http);
}

bool CupsLink::Arm() {
    m_late = false;
    m_deadlineMs = NowMs() + qint64(m_answerSeconds) * 1000;
    const bool mayStart = !GivenUp() || (m_cleanUp && m_giveUp->CleanUpStartLeftMs() > 0);
    m_interrupted = !mayStart;
    return mayStart;
}

int CupsLink::OnTimeout(http_t*, void* self) {
    auto* link = static_cast<CupsLink*>(self);
    const qint64 now = NowMs();
    const bool ended =
        link->GivenUp() && now >= link->m_giveUp->AtMs() + (link->m_cleanUp ? CupsGiveUp::kCleanUpMs : 0);
    if (!ended && now < link->m_deadlineMs)
        return 1;
    link->m_late = !link->GivenUp();
    link->m_interrupted = true;
    return 0;
}

QString CupsLink::Failure() const {
    if (GivenUp())
        return kEnding;
    if (m_late)
        return QStringLiteral("the print system did not answer within %1 s").arg(m_answerSeconds);
    QString reason = QString::fromUtf8(cupsLastErrorString());
    // A connection that failed or closed before the answer is worded by libcups as errno at that
    // time, often "Success"; the connection's own error says what happened.
    if (cupsLastError() == IPP_STATUS_ERROR_INTERNAL) {
        if (const int error = httpError(m_http))
            reason = QStringLiteral("the connection to the print system failed (%1)")
                         .arg(QString::fromLocal8Bit(strerror(error)));
        else if (reason.isEmpty() || reason == QString::fromLocal8Bit(strerror(0)))
            reason = QStringLiteral("the print system closed the connection without an answer");
    }
    // A request that never reached the scheduler leaves a reason that does not say so (errno of a
    // later call), so that case is named here.
    http_t* probe = m_endpoint.Connect(std::min(m_answerSeconds, 5) * 1000,
                                       m_giveUp ? m_giveUp->ConnectCancel(false) : nullptr);
    if (!probe)
        return QStringLiteral("%1 (%2)").arg(reason, NotAnswering(m_endpoint));
    httpClose(probe);
    return reason;
}

CupsCall::CupsCall(const CupsWait& wait) : m_wait(wait) {}

std::unique_ptr<CupsLink> CupsCall::NewLink() {
    return NewLink(m_endpoint);
}

std::unique_ptr<CupsLink> CupsCall::NewLink(const CupsEndpoint& endpoint) {
    if (GivenUp())
        throw Exception(kEnding);
    return std::make_unique<CupsLink>(endpoint, m_wait.answerSeconds, &m_giveUp, false);
}

std::unique_ptr<CupsLink> CupsCall::NewCleanUpLink() {
    return std::make_unique<CupsLink>(m_endpoint, m_wait.answerSeconds, &m_giveUp, true);
}

void CupsCall::Run(const std::function<void(CupsCall&)>& work) {
    const auto askGiveUp = [this] {
        if (EndRequestedBySignal() || (m_wait.giveUpWhen && m_wait.giveUpWhen()))
            m_giveUp.Set();
        m_giveUp.Poll();
    };
    askGiveUp();
    if (GivenUp())
        throw Exception(kEnding);
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        m_endpoint.Apply();
        try {
            work(*this);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if ((m_wait.eventsRun || CupsEventsRun::Active()) && QCoreApplication::instance()) {
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, askGiveUp);
        check.start(kGiveUpCheckMs);
        loop.exec();
        // A loop that ended without the work: the application is ending all of its event loops.
        if (!done)
            m_giveUp.Set();
    }
    // Given up, the work's waits end within a moment, its clean-up's within CupsGiveUp::kCleanUpMs.
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kAloneCheckMs));
        askGiveUp();
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace brenvik
