#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace brenvik::wire {

// Reads the fields of one message payload. Every read checks that its bytes are there, and
// every count is checked against the bytes left before anything is allocated for it; a
// shortfall raises ProtocolError.
class WireReader {
public:
    explicit WireReader(QByteArrayView payload) : m_data(payload) {}

    quint8 u8();
    qint16 i16();
    qint32 i32();
    quint32 u32();
    qint64 i64();
    double f64();
    // An element count where every element takes at least minBytesEach bytes.
    qsizetype count(qsizetype minBytesEach);
    QString text();
    QByteArray bytes();

    // Counts one decoded value against the per-message budget.
    void takeValue();
    // How many of a list's claimed elements to reserve room for up front: all of them while the
    // reservations of the whole message stay within the value budget (so a well-formed message is
    // stored without regrowing), fewer once claims that may be lies have used it up.
    qsizetype reservation(qsizetype claimed);
    qsizetype remaining() const { return m_data.size() - m_pos; }
    // Raises when bytes are left over after the last field.
    void expectEnd() const;

    [[noreturn]] static void fail(const QString& detail);

private:
    const char* take(qsizetype n);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    qsizetype m_values = 0;
    qsizetype m_reserved = 0;
};

} // namespace brenvik::wire
