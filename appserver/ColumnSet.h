#pragma once

#include <QString>
#include <QStringList>

namespace brenvik::appserver {

// The columns a client may name in a request, and the table names it may put before them.
// Names from clients are matched against these lists without regard to case and are never
// written into SQL themselves: only the stored spelling is.
class ColumnSet {
public:
    ColumnSet(QStringList columns, QStringList qualifiers);

    // The stored spelling of the column a client names as "Field" or "Table.Field". Raises
    // brenvik::Exception for a name that is not an identifier, a table that is not accepted here,
    // or a field that is not a column.
    QString resolve(const QString& name) const;
    const QStringList& names() const { return m_columns; }

    // A column name quoted for SQL.
    static QString quote(const QString& column);

private:
    QStringList m_columns;
    QStringList m_qualifiers;
};

} // namespace brenvik::appserver
