#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

typedef struct _http_s http_t;

namespace brenvik {

// How a call into the CUPS scheduler may wait.
struct CupsWait {
    // The seconds the scheduler has, at each step, to answer or to take more of a document.
    int answerSeconds = 30;
    // Asked on the calling thread while the call runs: true gives the call up (the program is
    // ending). A call is given up as well when the application ends the calling thread's event
    // loops, or a signal asked for the end (EndRequest.h).
    std::function<bool()> giveUpWhen;
    // Whether the calling thread's event loop runs while the call waits (windows paint, timers fire);
    // without it the calling thread waits for the call alone, which its bound keeps short.
    bool eventsRun = true;
};

// While one lives on a thread, the calls made there that would wait alone (CupsWait::eventsRun off)
// run the thread's event loop instead: for places where a nested event loop runs already (a polling
// tick, a print job), so that the windows keep painting while the scheduler is slow to answer.
class CupsEventsRun {
public:
    CupsEventsRun();
    ~CupsEventsRun();
    CupsEventsRun(const CupsEventsRun&) = delete;
    CupsEventsRun& operator=(const CupsEventsRun&) = delete;
    static bool Active();
};

// Where the calling thread's libcups reaches the scheduler (libcups keeps this per thread).
class CupsEndpoint {
public:
    // As the calling thread has it now.
    CupsEndpoint();
    // Gives the running thread the same scheduler, user and encryption.
    void Apply() const;
    // A new connection to the scheduler, or null when it does not answer within timeoutMs or once
    // *cancel (when given) is set.
    http_t* Connect(int timeoutMs, int* cancel) const;

    QByteArray server;
    int port = 0;
    int encryption = 0;
    QByteArray user;
};

// Whether, and since when, a call to the scheduler was given up; shared by the call and its links.
class CupsGiveUp {
public:
    // A clean-up after the give-up starts no step later than kCleanUpStartMs after it (the step
    // under way may keep the call a second: libcups waits that long for a "100 Continue" that a
    // silent scheduler never sends), and its waits end kCleanUpMs after it. A clean-up link made
    // after the give-up first checks, with a request that libcups does not hold so, that the
    // scheduler answers at all. An ending program so ends within moments.
    static constexpr int kCleanUpStartMs = 1100;
    static constexpr int kCleanUpMs = 1300;

    // Gives up (the first time counts); set on the calling thread.
    void Set();
    // Ends a clean-up's connecting once its time is over; called on the calling thread while it waits.
    void Poll();
    bool IsSet() const { return m_atMs.load() != 0; }
    // When it was given up, on the monotonic clock in ms; 0 when not.
    qint64 AtMs() const { return m_atMs.load(); }
    // Once given up: the ms left in which a clean-up may still start a step (none at 0 or less).
    qint64 CleanUpStartLeftMs() const;
    // What libcups looks at while it connects: set once it was given up, or for a clean-up once its
    // time is over.
    int* ConnectCancel(bool cleanUp) { return cleanUp ? &m_cleanUpCancel : &m_cancel; }

private:
    std::atomic<qint64> m_atMs{0};
    // Read by libcups as plain ints; written through std::atomic_ref.
    int m_cancel = 0;
    int m_cleanUpCancel = 0;
};

// One connection of a call to the scheduler, used on the call's own thread, with the state that
// bounds every wait on it. libcups is handed this connection for every request, so that it never
// falls back on its default connection, which nothing bounds.
class CupsLink {
public:
    // Connects to the endpoint's scheduler; raises brenvik::Exception with the reason when it cannot.
    // Once giveUp (when given) is set, no step starts and a wait ends within a moment; a clean-up
    // link keeps the times CupsGiveUp gives a clean-up. One thread at a time uses it.
    CupsLink(const CupsEndpoint& endpoint, int answerSeconds, CupsGiveUp* giveUp, bool cleanUp);
    ~CupsLink();
    CupsLink(const CupsLink&) = delete;
    CupsLink& operator=(const CupsLink&) = delete;

    http_t* Http() const { return m_http; }
    // Starts the time the scheduler has for the next step; false, with Interrupted() set, when no
    // step may start any more (the call was given up), so that the step is not made.
    bool Arm();
    // The step since Arm() was cut short (no answer in time, or given up). libcups may then report
    // the status of the request before, so a step succeeded only when this is false too.
    bool Interrupted() const { return m_interrupted.load(); }
    // Why the last failed step failed: the program ending, the scheduler's silence past the limit
    // ("the print system did not answer within N s"), the connection failing, or the scheduler's
    // own reason.
    QString Failure() const;
    bool GivenUp() const { return m_giveUp && m_giveUp->IsSet(); }

private:
    static int OnTimeout(http_t* http, void* self);
    // Whether the scheduler answers a request without a body (one that libcups sends without
    // waiting for a "100 Continue"), within the step's time.
    bool Answers();

    CupsEndpoint m_endpoint;
    http_t* m_http = nullptr;
    int m_answerSeconds;
    CupsGiveUp* m_giveUp;
    bool m_cleanUp;
    std::atomic<qint64> m_deadlineMs{0};
    std::atomic<bool> m_late{false};
    std::atomic<bool> m_interrupted{false};
};

// Runs work on a thread of its own, over connections made with NewLink, while the calling thread's
// event loop keeps running (windows paint, signals are served) unless CupsWait says not. Once the
// call is given up (CupsWait), the links report GivenUp() and their waits end within a moment; the
// work is expected to return soon then. Whatever the work raises is raised here.
class CupsCall {
public:
    explicit CupsCall(const CupsWait& wait);

    void Run(const std::function<void(CupsCall&)>& work);
    // A new connection to the scheduler, bounded as the call is; raises brenvik::Exception when it
    // cannot be made, or once the call was given up.
    std::unique_ptr<CupsLink> NewLink();
    // The same to another IPP server (a printer that a queue sends its jobs to).
    std::unique_ptr<CupsLink> NewLink(const CupsEndpoint& endpoint);
    // A connection for clearing up after a failure: given up or not, its waits last answerSeconds,
    // but past a give-up only as long as CupsGiveUp gives a clean-up, so that an ending program is not
    // held.
    std::unique_ptr<CupsLink> NewCleanUpLink();
    bool GivenUp() const { return m_giveUp.IsSet(); }

private:
    CupsWait m_wait;
    CupsEndpoint m_endpoint;
    CupsGiveUp m_giveUp;
};

} // namespace brenvik
