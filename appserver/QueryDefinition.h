#pragma once

#include <QString>
#include <vector>

namespace brenvik::appserver {

class AppDatabase;

// How one field of a query is described to clients (a row of S_QueryFields).
struct QueryFieldDescription {
    QString fieldName;
    QString displayLabel; // empty: the label is left alone
    QString typeCode;     // empty: "0"
    bool visible = true;
    bool flag = false;
    QString displayFormat;
    QString dataType; // empty: taken from the column (see PacketFieldType)
};

// A server query of S_QueryList with its field descriptions, in their Position order.
struct QueryDefinition {
    int id = 0;
    QString baseTable;
    QString sql;
    std::vector<QueryFieldDescription> fields;

    // Data set dsIndex of the form; raises when the form has no such query.
    static QueryDefinition forForm(AppDatabase& db, int formId, int dsIndex);
    // The query with this Id; raises when there is none.
    static QueryDefinition byId(AppDatabase& db, int queryId);

    const QueryFieldDescription* describe(const QString& fieldName) const;
};

} // namespace brenvik::appserver
