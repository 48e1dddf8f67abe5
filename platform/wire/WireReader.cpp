/*
 * Reads little-endian fields in order from a payload view, advancing through take, which checks
 * that each field's bytes are there. Counts are checked against the bytes left before anything is
 * allocated, while takeValue and reservation keep per-message budgets. Every failure raises
 * ProtocolError through fail.
 */
#include "platform/wire/WireReader.h"

#include "platform/wire/ProtocolError.h"
#include "platform/wire/WireLimits.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace brenvik::wire {

void WireReader::fail(const QString& detail) {
    throw ProtocolError(QStringLiteral("Malformed message: ") + detail);
}

// The pointer points into the payload, which the view does not own; the payload must outlive its
// use.
const char* WireReader::take(qsizetype n) {
    if (n < 0 || n > remaining())
        fail(QStringLiteral("truncated"));
    const char* p = m_data.data() + m_pos;
    m_pos += n;
    return p;
}

quint8 WireReader::u8() {
    return static_cast<quint8>(*take(1));
}
qint16 WireReader::i16() {
    return qFromLittleEndian<qint16>(take(2));
}
qint32 WireReader::i32() {
    return qFromLittleEndian<qint32>(take(4));
}
quint32 WireReader::u32() {
    return qFromLittleEndian<quint32>(take(4));
}
qint64 WireReader::i64() {
    return qFromLittleEndian<qint64>(take(8));
}

double WireReader::f64() {
    const quint64 bits = qFromLittleEndian<quint64>(take(8));
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Dividing avoids overflow: with 10 bytes left and 2 bytes each, a count above 5 fails.
qsizetype WireReader::count(qsizetype minBytesEach) {
    const qsizetype n = u32();
    if (n > remaining() / minBytesEach)
        fail(QStringLiteral("count %1 exceeds the bytes left").arg(n));
    return n;
}

QString WireReader::text() {
    // Since n is at most remaining / 2, n * 2 cannot overflow or exceed the bytes left.
    const qsizetype n = count(2);
    QString s(n, Qt::Uninitialized);
    qFromLittleEndian<quint16>(take(n * 2), n, s.data());
    return s;
}

QByteArray WireReader::bytes() {
    const qsizetype n = count(1);
    return QByteArray(take(n), n);
}

void WireReader::takeValue() {
    if (++m_values > kMaxValuesPerMessage)
        fail(QStringLiteral("more than %1 values in one message").arg(kMaxValuesPerMessage));
}

// With the budget of 1000000, claims of 600000 and 600000 get 600000 and 400000; a third claim
// gets 0.
qsizetype WireReader::reservation(qsizetype claimed) {
    const qsizetype n = std::min(claimed, kMaxValuesPerMessage - m_reserved);
    m_reserved += n;
    return n;
}

void WireReader::expectEnd() const {
    if (remaining() != 0)
        fail(QStringLiteral("%1 unexpected bytes at the end").arg(remaining()));
}

} // namespace brenvik::wire
