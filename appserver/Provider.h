#pragma once

#include "appserver/AppDatabase.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/ProviderMethods.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace brenvik::appserver {

struct QueryDefinition;

// A dynamic provider: made empty by CreateDynamicProvider, prepared by RequestData with a query and a
// filter, then read (all records at once) and updated (deletions of its base table's rows) by the client.
class Provider {
public:
    explicit Provider(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    bool prepared() const { return m_query.has_value(); }
    // The database it reads and deletes in, once prepared.
    const AppDatabase* database() const { return m_query ? m_query->db : nullptr; }

    // Checks the filter and the order against the query's columns and keeps the statement. Each later read
    // runs it again, so reopening shows the rows as they are then. On failure the provider is left as it was.
    void prepare(AppDatabase& db, const QueryDefinition& query, const Variant& conditions,
                 const QString& orderBy);

    // The prepared query's fields, in query order.
    const std::vector<PacketField>& fields() const;
    const QString& baseTable() const;

    // A packet with the fields and, unless count is 0, every matching row; recsOut is the number of rows
    // sent.
    DataPacket getRecords(int32_t count, int32_t& recsOut);

    // Deletes the base-table rows of the delta's deleted rows, by their Id, in one transaction, each row
    // on its own. Rows that cannot be applied (other changes, a row that is gone, a deletion the
    // database refuses) count as errors and leave the others applied; once errors exceed maxErrors
    // (-1: no limit) nothing is applied. Returns one error per failed row.
    std::vector<provider::ApplyError> applyUpdates(const DataPacket& delta, int32_t maxErrors,
                                                   int32_t& errorCount);

private:
    struct Prepared {
        AppDatabase* db = nullptr;
        std::shared_ptr<const AppDatabase::Use> use; // keeps the database open
        QString select;
        std::vector<QVariant> binds;
        QString baseTable;
        std::vector<PacketField> fields;
    };
    const Prepared& ready() const;
    Prepared& ready();

    QString m_name;
    std::optional<Prepared> m_query;
};

} // namespace brenvik::appserver
