/*
 * Runs a client's dynamic provider over one stored query. prepare wraps the query as a subquery,
 * probes its columns for field types, checks the filter and order against them, and keeps the
 * finished statement and its binds in m_query. getRecords reruns that statement on each call and
 * fits each cell to its field's type, while applyUpdates deletes base-table rows by Id inside one
 * transaction with a savepoint per row. Every public reader goes through ready(), which raises
 * until prepare has succeeded once.
 */
#include "appserver/Provider.h"

#include "appserver/AppDatabase.h"
#include "appserver/ColumnSet.h"
#include "appserver/ConditionFilter.h"
#include "appserver/PacketFieldType.h"
#include "appserver/QueryDefinition.h"
#include "appserver/SqlValue.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>

namespace brenvik::appserver {

namespace {

// Text fields are declared with this many characters unless a value is longer.
constexpr int kTextFieldSize = 255;

QString trimmedQuery(QString sql) {
    sql = sql.trimmed();
    // Trailing semicolons would break the subquery wrapping: "SELECT a FROM t; ;" becomes "SELECT
    // a FROM t".
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

// "Field [ASC|DESC], ..." with every field checked against the query's columns.
QString orderClause(const QString& orderBy, const ColumnSet& columns) {
    if (orderBy.trimmed().isEmpty())
        return {};
    // The lazy first group leaves the direction to the second: "Name desc" gives the field "Name"
    // and " DESC"; a part without a direction is taken whole as the field.
    static const QRegularExpression direction(QStringLiteral("^(.*?)\\s+(ASC|DESC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList terms;
    for (const QString& part : orderBy.split(QLatin1Char(','))) {
        QString field = part.trimmed();
        QString dir;
        const QRegularExpressionMatch m = direction.match(field);
        if (m.hasMatch()) {
            field = m.captured(1);
            dir = QLatin1Char(' ') + m.captured(2).toUpper();
        }
        terms << ColumnSet::quote(columns.resolve(field)) + dir;
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QLatin1String(", "));
}

// The index of the field named Id, or -1.
int idFieldOf(const std::vector<PacketField>& fields) {
    int index = -1;
    // A later match overwrites an earlier one, so of two fields "ID" and "Id" the last is taken.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
            index = static_cast<int>(i);
    return index;
}

} // namespace

void Provider::prepare(AppDatabase& db, const QueryDefinition& query, const Variant& conditions,
                       const QString& orderBy) {
    // Built apart and moved into m_query only at the end, so a raise from any step leaves the
    // earlier preparation in place.
    Prepared p;
    p.db = &db;
    p.baseTable = query.baseTable;
    // Wrapping lets the filter and order name the query's output columns, whatever the inner SQL
    // is.
    const QString source = QStringLiteral("SELECT * FROM (%1) AS q").arg(trimmedQuery(query.sql));

    // WHERE 0 matches no row, yet the record still gives each column's name and kind.
    QSqlQuery probe = db.run(source + QStringLiteral(" WHERE 0"));
    const QSqlRecord record = probe.record();
    QStringList names;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField column = record.field(i);
        const QueryFieldDescription* described = query.describe(column.name());
        PacketField field;
        field.name = column.name();
        field.type = packetFieldType(described ? described->dataType : QString(), column.metaType());
        // Text fields start at kTextFieldSize; getRecords widens them to the longest value it
        // sends.
        field.size = field.type == FieldType::WideString ? kTextFieldSize : 0;
        p.fields.push_back(field);
        names << column.name();
    }

    const ColumnSet columns(names, db.readableTables());
    const ConditionFilter filter = ConditionFilter::build(conditions, columns);
    p.select = source + filter.whereClause() + orderClause(orderBy, columns);
    p.binds = filter.binds;
    p.use = std::make_shared<AppDatabase::Use>(db);
    m_query = std::move(p);
}

const Provider::Prepared& Provider::ready() const {
    if (!m_query)
        throw Exception(QStringLiteral("Provider %1 has not been prepared with RequestData").arg(m_name));
    return *m_query;
}

// Shares the check of the const overload; the cast only removes a const that this object does not
// have.
Provider::Prepared& Provider::ready() {
    return const_cast<Prepared&>(static_cast<const Provider*>(this)->ready());
}

const std::vector<PacketField>& Provider::fields() const {
    return ready().fields;
}

const QString& Provider::baseTable() const {
    return ready().baseTable;
}

DataPacket Provider::getRecords(int32_t count, int32_t& recsOut) {
    Prepared& p = ready();
    DataPacket packet;
    packet.fields = p.fields;
    recsOut = 0;
    // A count of 0 asks for the fields alone; any other count, negative included, sends every
    // matching row.
    if (count == 0)
        return packet;
    QSqlQuery rows = p.db->run(p.select, p.binds);
    const size_t width = p.fields.size();
    const int idColumn = idFieldOf(p.fields);
    while (rows.next()) {
        std::vector<Variant> row;
        row.reserve(width);
        for (size_t i = 0; i < width; ++i) {
            // This is the packet's copy of the field, so a widened size holds for this packet only
            // and the next read starts again from p.fields.
            PacketField& field = packet.fields[i];
            const QVariant stored = rows.value(static_cast<int>(i));
            std::optional<Variant> fitted = packetValue(field.type, stored);
            if (!fitted) {
                // Sent as it is stored, never as a made-up value of the field's type: the client's own
                // reading of the field then refuses it for this row alone, and the other rows are served.
                qWarning(
                    "Provider %s: the value \"%s\" of field %s in the row with Id %s does not fit the "
                    "field's type; it is sent as stored",
                    qUtf8Printable(m_name), qUtf8Printable(stored.toString().left(40)),
                    qUtf8Printable(field.name),
                    qUtf8Printable(idColumn < 0 ? QStringLiteral("?") : rows.value(idColumn).toString()));
                fitted = fromSqlValue(stored);
            }
            Variant value = std::move(*fitted);
            // Size counts UTF-16 units: a 300-unit text raises 255 to 300, while a 10-unit one
            // leaves it.
            if (field.type == FieldType::WideString && value.type() == Variant::Type::Text)
                field.size = std::max(field.size, static_cast<int>(value.toString().size()));
            row.push_back(std::move(value));
        }
        packet.rows.push_back(std::move(row));
    }
    recsOut = static_cast<int32_t>(packet.rows.size());
    return packet;
}

std::vector<provider::ApplyError> Provider::applyUpdates(const DataPacket& delta, int32_t maxErrors,
                                                         int32_t& errorCount) {
    const Prepared& p = ready();
    errorCount = 0;
    std::vector<provider::ApplyError> errors;
    // An empty delta succeeds before the base table is checked, even for a query without one.
    if (delta.rows.empty())
        return errors;
    if (p.baseTable.isEmpty())
        throw Exception(
            QStringLiteral("Provider %1 cannot apply updates: its query has no base table").arg(m_name));
    const std::optional<QString> table = p.db->findTable(p.baseTable);
    if (!table)
        throw Exception(QStringLiteral("The base table %1 does not exist").arg(p.baseTable));
    // Takes the name that the base table itself uses for its Id column, from the table's own
    // columns.
    const QString idColumn = ColumnSet(p.db->columns(*table), {}).resolve(QStringLiteral("Id"));

    const int idField = idFieldOf(delta.fields);
    if (idField < 0)
        throw Exception(QStringLiteral("The changes carry no Id field"));
    // Each row needs its change kind, paired with it by position.
    if (delta.changes.size() != delta.rows.size())
        throw Exception(QStringLiteral("The changes do not say what happened to each row"));

    const QString remove = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(ColumnSet::quote(*table), ColumnSet::quote(idColumn));
    // Each row in a savepoint of its own: a row the database refuses (a trigger, a foreign key, a
    // lock) is undone alone and counts as that row's error; the rows around it still apply.
    const QString savepoint = QStringLiteral("SAVEPOINT apply_row");
    const QString release = QStringLiteral("RELEASE apply_row");
    const QString undo = QStringLiteral("ROLLBACK TO apply_row");
    // One outer transaction holds all rows; the savepoints below nest inside it.
    p.db->transaction();
    try {
        for (size_t r = 0; r < delta.rows.size(); ++r) {
            const std::vector<Variant>& row = delta.rows[r];
            // A short row raises, and the outer catch rolls back every row already applied.
            if (static_cast<int>(row.size()) <= idField)
                throw Exception(
                    QStringLiteral("Row %1 of the changes is shorter than its fields").arg(r + 1));
            const QString id = varToStr(row[static_cast<size_t>(idField)]);
            QString error;
            if (delta.changes[r] != RowChange::Deleted) {
                // Inserts and modifications are refused without touching the database.
                error = QStringLiteral("Row Id %1: only deletions are applied").arg(id);
            } else {
                p.db->run(savepoint);
                try {
                    // Any count but 1 means no row had that Id any more.
                    if (p.db->run(remove, {toSqlValue(row[static_cast<size_t>(idField)])})
                            .numRowsAffected() != 1)
                        error = QStringLiteral("Row Id %1 no longer exists in %2").arg(id, *table);
                } catch (const Exception& e) {
                    error = QStringLiteral("Row Id %1 could not be deleted: %2").arg(id, e.Message());
                    // A refusal that ended the whole transaction (RAISE(ROLLBACK)) took the rows
                    // before with it: then nothing is applied, and the delta fails as a whole.
                    try {
                        p.db->run(undo);
                    } catch (const Exception&) {
                        throw Exception(error + QStringLiteral("; none of the changes was applied"));
                    }
                }
                // ROLLBACK TO keeps the savepoint open, so it is released on both paths before the
                // next row opens its own.
                p.db->run(release);
            }
            if (!error.isEmpty()) {
                errors.push_back({static_cast<int>(r), error});
                ++errorCount;
                // With maxErrors 2 the third error rolls back everything and returns three errors;
                // with 0 the first error does; -1 never stops.
                if (maxErrors >= 0 && errorCount > maxErrors) {
                    p.db->rollback();
                    return errors;
                }
            }
        }
        p.db->commit();
    } catch (...) {
        // Any raise, whether from a row or from commit, undoes the whole delta before it goes on
        // to the caller.
        p.db->rollback();
        throw;
    }
    return errors;
}

} // namespace brenvik::appserver
