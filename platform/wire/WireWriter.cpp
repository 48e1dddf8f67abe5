/*
 * Appends little-endian fields to m_buf after a four-byte placeholder, which finishFrame
 * overwrites with the payload's length. checkRoom and count refuse sizes beyond kMaxMessageSize
 * before the buffer grows, and takeValue applies the same value budget as the reader.
 */
#include "platform/wire/WireWriter.h"

#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"

#include <QtEndian>
#include <cstring>

namespace brenvik::wire {

namespace {
template <typename T> void appendLittleEndian(QByteArray& buf, T v) {
    const qsizetype at = buf.size();
    buf.resize(at + static_cast<qsizetype>(sizeof(T)));
    qToLittleEndian<T>(v, buf.data() + at);
}
} // namespace

// The placeholder sits at the front, so every size check subtracts kFrameHeaderSize from
// m_buf.size().
WireWriter::WireWriter() {
    m_buf.reserve(64);
    m_buf.resize(kFrameHeaderSize);
}

void WireWriter::i16(qint16 v) {
    appendLittleEndian(m_buf, v);
}
void WireWriter::i32(qint32 v) {
    appendLittleEndian(m_buf, v);
}
void WireWriter::u32(quint32 v) {
    appendLittleEndian(m_buf, v);
}
void WireWriter::i64(qint64 v) {
    appendLittleEndian(m_buf, v);
}

void WireWriter::f64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    appendLittleEndian(m_buf, bits);
}

void WireWriter::checkRoom(qsizetype n) const {
    // Written as a subtraction so that a huge n cannot overflow: with 10 payload bytes written, at
    // most kMaxMessageSize - 10 more fit.
    if (n < 0 || n > kMaxMessageSize - (m_buf.size() - kFrameHeaderSize))
        throw ProtocolError(
            QStringLiteral("Message too large to send (more than %1 bytes)").arg(kMaxMessageSize));
}

// Checks only the value; text and bytes call checkRoom first. kMaxMessageSize fits in a u32, so
// the cast keeps the value.
void WireWriter::count(qsizetype n) {
    if (n < 0 || n > kMaxMessageSize)
        throw ProtocolError(QStringLiteral("Message too large to send"));
    u32(static_cast<quint32>(n));
}

void WireWriter::takeValue() {
    if (++m_values > kMaxValuesPerMessage)
        throw ProtocolError(QStringLiteral("more than %1 values in one message").arg(kMaxValuesPerMessage));
}

void WireWriter::text(const QString& v) {
    // Checks room for the code units only; the four count bytes are not included in it, and an
    // overshoot from them is caught by finishFrame.
    checkRoom(v.size() * 2);
    count(v.size());
    const qsizetype at = m_buf.size();
    m_buf.resize(at + v.size() * 2);
    qToLittleEndian<quint16>(v.utf16(), v.size(), m_buf.data() + at);
}

void WireWriter::bytes(const QByteArray& v) {
    checkRoom(v.size());
    count(v.size());
    m_buf.append(v);
}

// m_buf is moved out, so the writer holds no frame after this call.
QByteArray WireWriter::finishFrame() {
    const qsizetype payload = m_buf.size() - kFrameHeaderSize;
    if (payload > kMaxMessageSize)
        throw ProtocolError(QStringLiteral("Message too large to send (%1 bytes, at most %2)")
                                .arg(payload)
                                .arg(kMaxMessageSize));
    // The length excludes the prefix itself.
    qToLittleEndian<quint32>(static_cast<quint32>(payload), m_buf.data());
    // A frame may wait in a socket's buffer for long: without the room it grew with.
    m_buf.squeeze();
    return std::move(m_buf);
}

} // namespace brenvik::wire
