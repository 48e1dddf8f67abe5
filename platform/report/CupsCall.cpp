#include "platform/report/CupsCall.h"

#include "platform/core/EndRequest.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cups/cups.h>
#include <thread>

namespace brenvik {

namespace {

// How often a wait on the scheduler looks whether it was given up or is past its time.
constexpr double kWaitSliceSeconds = 0.2;
// How often the calling thread asks whether the call is to be given up, and how often it looks
// whether the call ended while it waits without its event loop.
constexpr int kGiveUpCheckMs = 50;
constexpr int kAloneCheckMs = 2;
// What a clean-up after a given-up call may take, so that an ending program ends within moments.
constexpr int kCleanUpSecondsWhenGivenUp = 1;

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

CupsEndpoint::CupsEndpoint()
    : server(cupsServer()), port(ippPort()), encryption(int(cupsEncryption())), user(cupsUser()) {}

void CupsEndpoint::Apply() const {
    cupsSetServer(server.constData());
    ippSetPort(port);
    cupsSetEncryption(http_encryption_t(encryption));
    cupsSetUser(user.constData());
}

http_t* CupsEndpoint::Connect(int timeoutMs) const {
    return httpConnect2(server.constData(), port, nullptr, AF_UNSPEC, http_encryption_t(encryption), 1,
                        timeoutMs, nullptr);
}

CupsLink::CupsLink(const CupsEndpoint& endpoint, int answerSeconds, const std::atomic<bool>* givenUp)
    : m_endpoint(endpoint), m_answerSeconds(std::max(answerSeconds, 1)), m_givenUp(givenUp) {
    m_http = endpoint.Connect(m_answerSeconds * 1000);
    if (!m_http)
        throw Exception(NotAnswering(endpoint));
    httpSetTimeout(m_http, kWaitSliceSeconds, &CupsLink::OnTimeout, this);
    Arm();
}

CupsLink::~CupsLink() {
    httpClose(m_http);
}

void CupsLink::Arm() {
    m_late = false;
    m_interrupted = false;
    m_deadlineMs = NowMs() + qint64(m_answerSeconds) * 1000;
}

int CupsLink::OnTimeout(http_t*, void* self) {
    auto* link = static_cast<CupsLink*>(self);
    if (!link->GivenUp() && NowMs() < link->m_deadlineMs)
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
    const QString reason = QString::fromUtf8(cupsLastErrorString());
    // A request that never reached the scheduler leaves a reason that does not say so (errno of a
    // later call), so that case is named here.
    http_t* probe = m_endpoint.Connect(std::min(m_answerSeconds, 5) * 1000);
    if (!probe)
        return QStringLiteral("%1 (%2)").arg(reason, NotAnswering(m_endpoint));
    httpClose(probe);
    return reason;
}

CupsCall::CupsCall(const CupsWait& wait) : m_wait(wait) {}

std::unique_ptr<CupsLink> CupsCall::NewLink() const {
    if (GivenUp())
        throw Exception(kEnding);
    return std::make_unique<CupsLink>(m_endpoint, m_wait.answerSeconds, &m_givenUp);
}

std::unique_ptr<CupsLink> CupsCall::NewCleanUpLink() const {
    return std::make_unique<CupsLink>(m_endpoint,
                                      GivenUp() ? kCleanUpSecondsWhenGivenUp : m_wait.answerSeconds, nullptr);
}

void CupsCall::Run(const std::function<void(CupsCall&)>& work) {
    const auto askGiveUp = [this] {
        if (EndRequestedBySignal() || (m_wait.giveUpWhen && m_wait.giveUpWhen()))
            m_givenUp = true;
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
    if (!m_wait.eventsRun || !QCoreApplication::instance()) {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAloneCheckMs));
            askGiveUp();
        }
    } else {
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, askGiveUp);
        check.start(kGiveUpCheckMs);
        loop.exec();
        // A loop that ended without the work: the application is ending all of its event loops.
        if (!done)
            m_givenUp = true;
    }
    // Given up, the work's waits end within a moment.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace brenvik
