#pragma once

#include <QByteArray>
#include <atomic>
#include <thread>

namespace brenvik::test {

// A stand-in for the CUPS scheduler on a loopback port, for libcups to be pointed at
// (cupsSetServer(Address())). It passes every connection on to the real scheduler until the
// stallAt-th request of the IPP operation stallOperation comes (counted over all connections): that
// request, and every later one of the operation, stalls as how says. Requests of other operations
// go on as before on new connections. With kSilent it answers nothing on any connection: a
// scheduler that takes connections and never answers. With kPassAll it passes everything on until
// GoSilent().
class SchedulerProxy {
public:
    static constexpr int kSilent = -1;
    static constexpr int kPassAll = 0;

    enum class How {
        // The request's body is kept back and its connection goes silent both ways for good, as a
        // scheduler that stalls in the middle of a job.
        Silent,
        // The request's connection is closed at once, as a scheduler that drops it.
        Cut,
        // The request reaches the scheduler whole, and the scheduler's answers on its connection
        // are kept back for good: an answer lost on the way back.
        WithholdAnswers,
    };

    // With holdMs, only the stallAt-th request is kept back, for that long, and its connection
    // then goes on: a scheduler that is slow once.
    explicit SchedulerProxy(int stallOperation, int stallAt = 1, int holdMs = 0, How how = How::Silent);
    ~SchedulerProxy();
    SchedulerProxy(const SchedulerProxy&) = delete;
    SchedulerProxy& operator=(const SchedulerProxy&) = delete;

    // 0 when it could not listen.
    int Port() const { return m_port; }
    QByteArray Address() const { return "127.0.0.1:" + QByteArray::number(m_port); }
    // Connections gone silent so far.
    int Stalled() const { return m_stalled.load(); }
    // From now on every new connection is taken and never answered.
    void GoSilent() { m_silentNow = true; }

private:
    struct Connection;
    void Serve();
    // Passes the client's bytes on, up to a request that stalls; false when the scheduler is gone.
    bool Forward(Connection& c, const QByteArray& bytes);

    int m_stallOperation;
    int m_stallAt;
    int m_holdMs;
    How m_how;
    QByteArray m_target; // the real scheduler: a socket path or host
    int m_targetPort = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stalled{0};
    std::atomic<bool> m_silentNow{false};
    int m_seen = 0; // requests of stallOperation seen (on the serving thread)
    std::thread m_thread;
};

} // namespace brenvik::test
