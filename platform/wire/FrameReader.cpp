#include "platform/wire/FrameReader.h"

#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"

#include <QtEndian>

namespace brenvik::wire {

namespace {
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
    m_buffer.append(bytes);
    checkHeader();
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

qsizetype FrameReader::incompleteSize() const {
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < kFrameHeaderSize)
        return 0;
    const qsizetype size = announcedSize(m_buffer.constData() + m_pos);
    return available - kFrameHeaderSize < size ? size : 0;
}

std::optional<QByteArray> FrameReader::next() {
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < kFrameHeaderSize)
        return std::nullopt;
    checkHeader();
    const qsizetype size = announcedSize(m_buffer.constData() + m_pos);
    if (available - kFrameHeaderSize < size)
        return std::nullopt;
    if (m_pos == 0 && available == kFrameHeaderSize + size) {
        // The buffer is exactly this message (a large answer arrives so): hand it out without a copy.
        QByteArray payload = std::move(m_buffer);
        m_buffer = QByteArray();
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
