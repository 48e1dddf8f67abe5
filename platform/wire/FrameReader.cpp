#include "platform/wire/FrameReader.h"

#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"

#include <QtEndian>
#include <algorithm>

namespace brenvik::wire {

namespace {
// A buffer this much larger than what it holds is given back.
constexpr qsizetype kSmallRoom = 64 * 1024;

qsizetype announcedSize(const char* header) {
    return qFromLittleEndian<quint32>(header);
}
} // namespace

void FrameReader::append(QByteArrayView bytes) {
    // Drop consumed bytes before growing, so the buffer never holds more than one message and a part.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    // Nor keeps the room of a large message once it is out.
    if (m_buffer.capacity() > m_buffer.size() + kSmallRoom)
        m_buffer.squeeze();
    if (const qsizetype front = frontSize(); front > 0)
        m_buffer.reserve(std::max(kFrameHeaderSize + front, m_buffer.size() + bytes.size()));
    m_buffer.append(bytes);
    checkHeader();
    if (const qsizetype front = frontSize(); front > m_buffer.size() - kFrameHeaderSize)
        m_buffer.reserve(kFrameHeaderSize + front);
}

void FrameReader::checkHeader() const {
    if (m_buffer.size() - m_pos < kFrameHeaderSize)
        return;
    const qsizetype size = announcedSize(m_buffer.constData() + m_pos);
    if (size > kMaxMessageSize)
        throw ProtocolError(QStringLiteral("Message of %1 bytes exceeds the largest accepted (%2 bytes)")
                                .arg(size)
                                .arg(kMaxMessageSize));
}

qsizetype FrameReader::frontSize() const {
    if (m_buffer.size() - m_pos < kFrameHeaderSize)
        return 0;
    return announcedSize(m_buffer.constData() + m_pos);
}

std::optional<QByteArray> FrameReader::next() {
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < kFrameHeaderSize)
        return std::nullopt;
    checkHeader();
    const qsizetype size = announcedSize(m_buffer.constData() + m_pos);
    if (available - kFrameHeaderSize < size)
        return std::nullopt;
    if (m_pos == 0 && (available == kFrameHeaderSize + size || size > kSmallRoom)) {
        // The buffer is this message (a large one arrives so) and perhaps the start of the next: hand it
        // out without a copy, keeping only what follows.
        QByteArray payload = std::move(m_buffer);
        m_buffer = payload.mid(kFrameHeaderSize + size);
        payload.truncate(kFrameHeaderSize + size);
        payload.remove(0, kFrameHeaderSize);
        return payload;
    }
    QByteArray payload = m_buffer.mid(m_pos + kFrameHeaderSize, size);
    m_pos += kFrameHeaderSize + size;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return payload;
}

} // namespace brenvik::wire
