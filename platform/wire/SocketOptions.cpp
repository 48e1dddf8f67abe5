#include "platform/wire/SocketOptions.h"

#include <QAbstractSocket>
#include <QVariant>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace brenvik::wire {

void applySocketOptions(QAbstractSocket& socket) {
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, QVariant(1));
    socket.setSocketOption(QAbstractSocket::LowDelayOption, QVariant(1));
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0)
        return;
    const int idle = 30, interval = 10, probes = 3;
    // Failures leave the system defaults, which still work, only slower.
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

} // namespace brenvik::wire
