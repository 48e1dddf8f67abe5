/*
 * Splits a connection string at ";" into entries, edits one Name=Value entry in the list and joins
 * the list back.
 */
#include "agent/ui/ConnStrValue.h"

namespace brenvik {

QStringList SplitToList(const QString& text, const QString& separator) {
    QStringList pieces;
    // Blank text gives no pieces; an empty separator gives the whole non-blank text as one piece.
    if (text.trimmed().isEmpty() || separator.isEmpty()) {
        if (!text.trimmed().isEmpty())
            pieces << text;
        return pieces;
    }
    QString rest = text;
    for (;;) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0) {
            pieces << rest;
            return pieces;
        }
        pieces << rest.left(at);
        // Example: "a;;b" with ";" gives "a", then "", then "b" once no separator is left.
        rest.remove(0, at + separator.size());
    }
}

namespace {

qsizetype indexOfName(const QStringList& entries, const QString& name) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // An entry without "=" names nothing.
        const qsizetype eq = entries[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && entries[i].left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

void SetConnStrValue(const QString& name, const QString& value, QString& connectionString) {
    QStringList entries = SplitToList(connectionString, QStringLiteral(";"));
    const qsizetype at = indexOfName(entries, name);
    // The lone ESC character counts as empty and means remove; only the first matching entry goes.
    const bool remove = value.isEmpty() || value == QString(QChar(27));
    if (remove) {
        if (at >= 0)
            entries.removeAt(at);
    } else if (at >= 0) {
        entries[at] = name + QLatin1Char('=') + value;
    } else {
        entries << name + QLatin1Char('=') + value;
    }
    // Example: setting B to empty in "A=1;B=2" removes "B=2" and leaves "A=1".
    connectionString = entries.join(QLatin1Char(';'));
}

} // namespace brenvik
