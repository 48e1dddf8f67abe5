/*
 * Maps the field names clients write, with or without a table prefix, onto the stored spelling of
 * a known column, and quotes a column for SQL. resolve checks the name's shape first, then its
 * table, then looks up the column.
 */
#include "appserver/ColumnSet.h"

#include "platform/core/Exception.h"

#include <QRegularExpression>

namespace brenvik::appserver {

namespace {

bool isIdentifier(const QString& s) {
    // Anchored at both ends: a letter or underscore first, then letters, digits or underscores
    // only, so "1x", "a b" or an empty text fail.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(s).hasMatch();
}

} // namespace

ColumnSet::ColumnSet(QStringList columns, QStringList qualifiers)
    : m_columns(std::move(columns)), m_qualifiers(std::move(qualifiers)) {}

QString ColumnSet::resolve(const QString& name) const {
    const QString trimmed = name.trimmed();
    // Only the first dot splits: "T.a.b" gives the field "a.b", which then fails the identifier
    // check.
    const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
    const QString table = dot < 0 ? QString() : trimmed.left(dot);
    const QString field = dot < 0 ? trimmed : trimmed.mid(dot + 1);
    if (!isIdentifier(field) || (dot >= 0 && !isIdentifier(table)))
        throw Exception(QStringLiteral("Invalid field name \"%1\"").arg(name));
    // The table is only checked, never used: the field is looked up among all columns.
    if (dot >= 0 && !m_qualifiers.contains(table, Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Unknown table \"%1\" in field name \"%2\"").arg(table, name));
    for (const QString& column : m_columns) {
        if (column.compare(field, Qt::CaseInsensitive) == 0)
            return column;
    }
    throw Exception(QStringLiteral("Unknown field \"%1\"").arg(name));
}

QString ColumnSet::quote(const QString& column) {
    QString escaped = column;
    // Inner quotes are doubled: a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace brenvik::appserver
