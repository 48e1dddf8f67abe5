/*
 * Runs a loopback proxy between libcups and the real scheduler on a single serving thread. Serve
 * accepts each client, connects it to the scheduler and copies bytes both ways. Client bytes go
 * through Forward, which feeds them one at a time to the connection's RequestReader, so a
 * request's IPP operation is known before any of its body leaves. The stall rule then cuts, mutes,
 * delays or withholds that connection. Only the serving thread touches the connection list and
 * m_seen; m_stop, m_silentNow and m_stalled are atomics shared with the test thread.
 */
#include "support/SchedulerProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cups/cups.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace brenvik::test {

namespace {

// Returns a connected descriptor or -1. A target starting with '/' is a local socket path and the
// port is ignored. Otherwise getaddrinfo resolves host and port, and each address is tried in turn
// until one connects.
int ConnectTo(const QByteArray& target, int port) {
    if (target.startsWith('/')) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, target.constData(), sizeof address.sun_path);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(target.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Loops over partial sends until every byte is out. MSG_NOSIGNAL makes a write to a closed peer
// return an error instead of raising SIGPIPE, so a vanished peer only makes this return false.
bool SendAll(int fd, const QByteArray& bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Follows the requests of one connection byte by byte, to learn each one's IPP operation (the
// third and fourth byte of its body) before any of the body is passed on.
class RequestReader {
public:
    // The bytes to pass on now; operation is set when a request's operation became known.
    QByteArray Take(char byte, int& operation) {
        // Reset on every byte: only the call that completes a request's fourth body byte reports a
        // nonzero operation.
        operation = 0;
        switch (m_state) {
        // Header bytes pass at once; only the blank line ending the header switches to the body.
        case State::Header:
            m_line += byte;
            if (!m_line.endsWith("\r\n\r\n"))
                return QByteArray(1, byte);
            StartBody();
            return QByteArray(1, byte);
        // The last Content-Length byte goes back to Header, so the next request on the same
        // connection is read afresh.
        case State::Length:
            --m_left;
            if (m_left == 0)
                Reset();
            return Data(byte, operation);
        // Chunk sizes are hexadecimal, e.g. "1a\r\n" gives 26 data bytes; a size of 0 leads to the
        // trailer, whose empty line ends the request.
        case State::ChunkSize:
            m_line += byte;
            if (m_line.endsWith("\r\n")) {
                m_left = m_line.trimmed().toLongLong(nullptr, 16);
                m_line.clear();
                m_state = m_left > 0 ? State::ChunkData : State::Trailer;
            }
            return Frame(byte);
        case State::ChunkData:
            if (--m_left == 0)
                m_state = State::ChunkEnd;
            return Data(byte, operation);
        case State::ChunkEnd:
            m_line += byte;
            if (m_line == "\r\n") {
                m_line.clear();
                m_state = State::ChunkSize;
            }
            return Frame(byte);
        case State::Trailer:
            m_line += byte;
            if (m_line.endsWith("\r\n")) {
                const bool last = m_line == "\r\n";
                m_line.clear();
                if (last)
                    Reset();
            }
            return Frame(byte);
        }
        return {};
    }

private:
    enum class State { Header, Length, ChunkSize, ChunkData, ChunkEnd, Trailer };

    // Also clears what the previous request held, so each request's operation is found anew.
    void StartBody() {
        const QByteArray header = m_line.toLower();
        m_line.clear();
        m_held.clear();
        m_body.clear();
        m_known = false;
        if (header.contains("transfer-encoding: chunked")) {
            m_state = State::ChunkSize;
            return;
        }
        const qsizetype at = header.indexOf("content-length:");
        // 15 is the length of "content-length:", and the value runs to the next CR:
        // "content-length: 120\r\n" gives 120. Without the field, or with 0, there is no body.
        m_left = at < 0 ? 0 : header.mid(at + 15, header.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        m_state = m_left > 0 ? State::Length : State::Header;
    }
    void Reset() {
        m_state = State::Header;
        m_line.clear();
    }
    // Chunk framing is held together with the body until the operation is known, so released bytes
    // keep their order.
    QByteArray Frame(char byte) {
        if (m_known)
            return QByteArray(1, byte);
        m_held += byte;
        return {};
    }
    // Holds body bytes until four have arrived, then reads the operation big-endian from the third
    // and fourth (01 01 00 0B gives 11). It releases everything held at once; later bytes pass one
    // by one.
    QByteArray Data(char byte, int& operation) {
        if (m_known)
            return QByteArray(1, byte);
        m_held += byte;
        m_body += byte;
        if (m_body.size() < 4)
            return {};
        m_known = true;
        operation = (uchar(m_body[2]) << 8) | uchar(m_body[3]);
        return std::exchange(m_held, {});
    }

    State m_state = State::Header;
    QByteArray m_line;
    QByteArray m_held;
    QByteArray m_body;
    qint64 m_left = 0;
    bool m_known = false;
};

} // namespace

struct SchedulerProxy::Connection {
    int client = -1;
    int server = -1;
    bool silent = false;
    // The scheduler's answers are dropped; the client's requests still pass.
    bool withheld = false;
    RequestReader reader;
    // A connection held for a while: when it goes on, what was kept back, and the client's bytes
    // that came after it, not read yet.
    std::chrono::steady_clock::time_point resumeAt{};
    QByteArray keptBack;
    QByteArray unread;

    // Owns both descriptors: dropping a Connection from Serve's list closes them.
    ~Connection() {
        for (const int fd : {client, server})
            if (fd >= 0)
                ::close(fd);
    }
};

// Port 0 lets the kernel pick a free port, which getsockname reads back. On any failure the
// constructor returns with m_port 0 and no thread. The thread starts last, once every member it
// reads is set.
SchedulerProxy::SchedulerProxy(int stallOperation, int stallAt, int holdMs, How how)
    : m_stallOperation(stallOperation), m_stallAt(stallAt), m_holdMs(holdMs), m_how(how),
      m_target(cupsServer()), m_targetPort(ippPort()) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

// Serve sees m_stop within one 50 ms poll and closes its connections on return. Joining before
// closing the listener keeps the thread from polling a closed descriptor.
SchedulerProxy::~SchedulerProxy() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool SchedulerProxy::Forward(Connection& c, const QByteArray& bytes) {
    QByteArray out;
    for (qsizetype b = 0; b < bytes.size(); ++b) {
        int operation = 0;
        const QByteArray pass = c.reader.Take(bytes[b], operation);
        // m_seen grows only for the stall operation. With a hold, only the exact stallAt-th
        // request stalls; otherwise every one from it on does, so with stallAt 2 the second and
        // third both stall.
        const bool stall = operation != 0 && operation == m_stallOperation &&
                           (m_holdMs > 0 ? ++m_seen == m_stallAt : ++m_seen >= m_stallAt);
        // Nothing of this buffer is sent; the false return makes Serve close the connection.
        if (stall && m_how == How::Cut) {
            ++m_stalled;
            return false;
        }
        if (stall && m_how == How::WithholdAnswers) {
            ++m_stalled;
            c.withheld = true;
        } else if (stall) {
            c.silent = true;
            ++m_stalled;
            if (m_holdMs > 0) {
                c.resumeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_holdMs);
                c.keptBack = pass;
                c.unread = bytes.mid(b + 1);
            }
            break;
        }
        out += pass;
    }
    return SendAll(c.server, out);
}

void SchedulerProxy::Serve() {
    std::vector<std::unique_ptr<Connection>> connections;
    while (!m_stop) {
        // Resumes held connections whose time has passed: kept-back bytes first, then the rest of
        // their buffer through Forward, in order.
        const auto now = std::chrono::steady_clock::now();
        for (const auto& c : connections)
            if (c->silent && c->resumeAt != std::chrono::steady_clock::time_point{} && now >= c->resumeAt) {
                c->silent = false;
                c->resumeAt = {};
                if (!SendAll(c->server, std::exchange(c->keptBack, {})) ||
                    !Forward(*c, std::exchange(c->unread, {})))
                    c->silent = true; // gone: left alone until the end
            }
        // Slot 0 is the listener, and owners[i - 1] belongs to polled[i]. Silent connections are
        // not polled, so their bytes are never read.
        std::vector<pollfd> polled{{m_listener, POLLIN, 0}};
        std::vector<std::pair<Connection*, bool>>
            owners; // the connection, and whether the fd is the client's
        for (const auto& c : connections)
            if (!c->silent) {
                polled.push_back({c->client, POLLIN, 0});
                owners.emplace_back(c.get(), true);
                polled.push_back({c->server, POLLIN, 0});
                owners.emplace_back(c.get(), false);
            }
        if (::poll(polled.data(), polled.size(), 50) <= 0)
            continue;
        if (polled[0].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                auto c = std::make_unique<Connection>();
                c->client = client;
                // A connection taken while silent never reaches the scheduler and counts as
                // stalled at once.
                c->silent = m_stallOperation == kSilent || m_silentNow;
                m_stalled += c->silent;
                if (!c->silent)
                    c->server = ConnectTo(m_target, m_targetPort);
                // If the scheduler is unreachable, the dropped Connection closes the client's
                // descriptor.
                if (c->silent || c->server >= 0)
                    connections.push_back(std::move(c));
            }
        }
        std::vector<Connection*> closed;
        for (size_t i = 1; i < polled.size(); ++i) {
            Connection* c = owners[i - 1].first;
            // Skips a connection that Forward made silent earlier in this round, so its server
            // side is not read either.
            if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR)) || c->silent)
                continue;
            char buffer[16384];
            const ssize_t n = ::recv(polled[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed.push_back(c);
                continue;
            }
            if (!owners[i - 1].second) {
                if (!c->withheld && !SendAll(c->client, QByteArray(buffer, n)))
                    closed.push_back(c);
                continue;
            }
            if (!Forward(*c, QByteArray(buffer, n)))
                closed.push_back(c);
        }
        // Only connections that are not silent are removed; silent ones stay open, so their
        // clients never see a close.
        std::erase_if(connections, [&closed](const auto& c) {
            return !c->silent && std::find(closed.begin(), closed.end(), c.get()) != closed.end();
        });
    }
}

} // namespace brenvik::test
