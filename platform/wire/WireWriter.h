#pragma once

#include <QByteArray>
#include <QString>

namespace brenvik::wire {

// Builds one framed message: the length prefix is reserved up front and filled in by
// finishFrame(). Every number is little-endian.
class WireWriter {
public:
    WireWriter();

    void u8(quint8 v) { m_buf.append(static_cast<char>(v)); }
    void i16(qint16 v);
    void i32(qint32 v);
    void u32(quint32 v);
    void i64(qint64 v);
    void f64(double v);
    // A size or element count; refuses anything that cannot fit in one message.
    void count(qsizetype n);
    // u32 count of UTF-16 code units, then the code units.
    void text(const QString& v);
    // u32 count of bytes, then the bytes.
    void bytes(const QByteArray& v);
    // Counts one value against the per-message budget, as the receiver will; raises ProtocolError
    // beyond it, so that a message the receiver would refuse is never sent.
    void takeValue();

    // The framed message; raises ProtocolError when it exceeds kMaxMessageSize.
    QByteArray finishFrame();

private:
    // Raises ProtocolError when n more bytes would make the message too large.
    void checkRoom(qsizetype n) const;

    QByteArray m_buf;
    qsizetype m_values = 0;
};

} // namespace brenvik::wire
