#pragma once

#include <QString>
#include <QStringList>

namespace brenvik {

// The pieces of text between separators, not trimmed: two separators in a row give an empty
// piece, a text ending in the separator gives an empty last piece, and an empty or blank text
// gives no pieces at all.
QStringList SplitToList(const QString& text, const QString& separator);

// Sets, adds or removes one Name=Value pair of a ";"-separated connection string. Names compare
// without regard to case. A non-empty value replaces the pair in place or appends it; an empty
// value, or the single character ESC, removes the first pair of that name.
void SetConnStrValue(const QString& name, const QString& value, QString& connectionString);

} // namespace brenvik
