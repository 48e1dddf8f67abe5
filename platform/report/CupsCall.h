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

// Where the calling thread's libcups reaches the scheduler (libcups keeps this per thread).
class CupsEndpoint {
public:
    // As the calling thread has it now.
    CupsEndpoint();
    // Gives the running thread the same scheduler, user and encryption.
    void Apply() const;
    // A new connection to the scheduler, or null when it does not answer within timeoutMs.
    http_t* Connect(int timeoutMs) const;

    QByteArray server;
    int port = 0;
    int encryption = 0;
    QByteArray user;
};

// One connection of a call to the scheduler, used on the call's own thread, with the state that
// bounds every wait on it.
class CupsLink {
public:
    // Connects to the endpoint's scheduler; raises brenvik::Exception with the reason when it cannot.
    // Once *givenUp holds (when given), a wait ends within a moment. One thread at a time uses it.
    CupsLink(const CupsEndpoint& endpoint, int answerSeconds, const std::atomic<bool>* givenUp);
    ~CupsLink();
    CupsLink(const CupsLink&) = delete;
    CupsLink& operator=(const CupsLink&) = delete;

    http_t* Http() const { return m_http; }
    // Starts the time the scheduler has for the next step.
    void Arm();
    // The step since Arm() was cut short (no answer in time, or given up). libcups may then report
    // the status of the request before, so a step succeeded only when this is false too.
    bool Interrupted() const { return m_interrupted.load(); }
    // Why the last failed step failed: the program ending, the scheduler's silence past the limit
    // ("the print system did not answer within N s"), or the scheduler's own reason.
    QString Failure() const;
    bool GivenUp() const { return m_givenUp && m_givenUp->load(); }

private:
    static int OnTimeout(http_t* http, void* self);

    CupsEndpoint m_endpoint;
    http_t* m_http = nullptr;
    int m_answerSeconds;
    const std::atomic<bool>* m_givenUp;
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
    std::unique_ptr<CupsLink> NewLink() const;
    // A connection for clearing up after a failure: given up or not, its waits last answerSeconds,
    // or a moment once the call was given up, so that an ending program is not held.
    std::unique_ptr<CupsLink> NewCleanUpLink() const;
    bool GivenUp() const { return m_givenUp.load(); }

private:
    CupsWait m_wait;
    CupsEndpoint m_endpoint;
    std::atomic<bool> m_givenUp{false};
};

} // namespace brenvik
