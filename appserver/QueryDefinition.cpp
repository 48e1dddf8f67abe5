/*
 * Loads a server query and its field descriptions from S_QueryList and S_QueryFields. forForm and
 * byId each find one S_QueryList row by a different key and pass it to load. load reads the
 * query's own columns, then runs a second query for the fields in Position order. describe then
 * looks fields up by name in the loaded result.
 */
#include "appserver/QueryDefinition.h"

#include "appserver/AppDatabase.h"
#include "platform/core/Exception.h"

#include <QSqlQuery>

namespace brenvik::appserver {

namespace {

// Reads the row's columns by position, so each caller must select Id, BaseTable and QueryText in
// that order.
QueryDefinition load(AppDatabase& db, QSqlQuery& row) {
    QueryDefinition def;
    def.id = row.value(0).toInt();
    def.baseTable = row.value(1).toString().trimmed();
    def.sql = row.value(2).toString();
    QSqlQuery fields =
        db.run(QStringLiteral("SELECT FieldName, DisplayLabel, TypeCode, Visible, Flag, DisplayFormat, "
                              "DataType FROM S_QueryFields WHERE Query_Id = ? ORDER BY Position"),
               {def.id});
    while (fields.next()) {
        QueryFieldDescription f;
        f.fieldName = fields.value(0).toString();
        f.displayLabel = fields.value(1).toString();
        f.typeCode = fields.value(2).toString();
        f.visible = fields.value(3).toInt() != 0;
        f.flag = fields.value(4).toInt() != 0;
        f.displayFormat = fields.value(5).toString();
        // Trimmed and lowercased, so " Integer " is held as "integer".
        f.dataType = fields.value(6).toString().trimmed().toLower();
        def.fields.push_back(std::move(f));
    }
    return def;
}

} // namespace

QueryDefinition QueryDefinition::forForm(AppDatabase& db, int formId, int dsIndex) {
    QSqlQuery row = db.run(
        QStringLiteral("SELECT Id, BaseTable, QueryText FROM S_QueryList WHERE Form_Id = ? AND Ds_Index = ?"),
        {formId, dsIndex});
    // (Form_Id, Ds_Index) is unique in the schema, so at most one row can match.
    if (!row.next())
        throw Exception(QStringLiteral("Form %1 has no query for data set %2").arg(formId).arg(dsIndex));
    return load(db, row);
}

QueryDefinition QueryDefinition::byId(AppDatabase& db, int queryId) {
    QSqlQuery row =
        db.run(QStringLiteral("SELECT Id, BaseTable, QueryText FROM S_QueryList WHERE Id = ?"), {queryId});
    if (!row.next())
        throw Exception(QStringLiteral("There is no query %1").arg(queryId));
    return load(db, row);
}

// A case-insensitive linear search in which the first match wins. The pointer is into fields and
// is no longer valid once fields changes.
const QueryFieldDescription* QueryDefinition::describe(const QString& fieldName) const {
    for (const QueryFieldDescription& f : fields) {
        if (f.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

} // namespace brenvik::appserver
