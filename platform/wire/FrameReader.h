#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace brenvik::wire {

// Splits a byte stream into message payloads: each message is a u32 little-endian length,
// then that many bytes. Only bytes that have arrived are ever buffered, and a length above
// kMaxMessageSize raises ProtocolError as soon as its prefix is seen. A message arriving in parts is
// held in room of its own size, not in a buffer grown step by step to up to twice that.
class FrameReader {
public:
    void append(QByteArrayView bytes);
    // The next complete payload, or nothing while it is still incomplete.
    std::optional<QByteArray> next();
    // Bytes of a message that has not arrived in full.
    bool hasPartial() const { return m_buffer.size() > m_pos; }
    // The announced size of the message at the front once its length is in, whether or not all of it
    // has arrived; 0 before.
    qsizetype frontSize() const;

private:
    void checkHeader() const;

    QByteArray m_buffer;
    qsizetype m_pos = 0;
};

} // namespace brenvik::wire
