/*
 * Binds a stored data view definition to the live connections. The data source is looked up by
 * connection name on every call rather than kept, so it follows connections as they come and go.
 * RefreshFields rewrites the stored fields from that source and returns notes on what the report
 * lost.
 */
#include "platform/report/ReportDataView.h"

#include "platform/report/ReportConnectionRegistry.h"
#include "platform/report/ReportDataSetConnection.h"
#include "platform/report/ReportDataSource.h"

namespace brenvik {

ReportDataView::ReportDataView(ReportDataViewDef def, const ReportConnectionRegistry& connections)
    : m_def(std::move(def)), m_connections(connections) {}

const ReportFieldDef* ReportDataView::FindField(const QString& name) const {
    for (const ReportFieldDef& f : m_def.fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

ReportDataSource* ReportDataView::DataSource() const {
    // Resolved afresh each time: a missing connection and a connection with no data set both give
    // nullptr.
    const ReportDataSetConnection* connection = m_connections.FindConnection(m_def.connection);
    return connection ? connection->DataSet() : nullptr;
}

QStringList ReportDataView::RefreshFields() {
    const ReportDataSource* source = DataSource();
    if (!source)
        return {};
    std::vector<ReportFieldDef> refreshed;
    QStringList notes;
    const int count = source->FieldCount();
    refreshed.reserve(count);
    for (int i = 0; i < count; ++i) {
        ReportFieldDef field = source->FieldDef(i);
        // Each source field starts as the source gives it. FindField matches the report's fields
        // without regard to case, so "AMOUNT" in the source finds "Amount" in the report.
        const ReportFieldDef* kept = FindField(field.name);
        // The report's format survives only when the type is unchanged and the report set one. For
        // example, a report float with "0.00" against a source float keeps "0.00", but against a
        // source currency it takes the source's format.
        if (kept && kept->type == field.type && !kept->displayFormat.isEmpty())
            field.displayFormat = kept->displayFormat;
        // A field left untyped and unformatted loses nothing the report wrote when it is replaced.
        if (kept && kept->type != field.type &&
            (kept->type != ReportFieldType::String || !kept->displayFormat.isEmpty()))
            notes << QStringLiteral("data view \"%1\": field \"%2\" is %3%4 in the report, but its data set "
                                    "gives it as %5; it prints as the data set gives it%6")
                         .arg(m_def.name, kept->name, ReportFieldTypeName(kept->type),
                              kept->displayFormat.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" with display format \"%1\"").arg(kept->displayFormat),
                              ReportFieldTypeName(field.type),
                              kept->displayFormat.isEmpty() ? QString()
                                                            : QStringLiteral(", without that format"));
        refreshed.push_back(std::move(field));
    }
    // Report fields the source no longer has are dropped here, since only source fields were put
    // into refreshed.
    m_def.fields = std::move(refreshed);
    return notes;
}

} // namespace brenvik
