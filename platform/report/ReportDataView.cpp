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
    const ReportDataSetConnection* connection = m_connections.FindConnection(m_def.connection);
    return connection ? connection->DataSet() : nullptr;
}

void ReportDataView::RefreshFields() {
    const ReportDataSource* source = DataSource();
    if (!source)
        return;
    std::vector<ReportFieldDef> refreshed;
    const int count = source->FieldCount();
    refreshed.reserve(count);
    for (int i = 0; i < count; ++i) {
        ReportFieldDef field = source->FieldDef(i);
        const ReportFieldDef* kept = FindField(field.name);
        if (kept && kept->type == field.type && !kept->displayFormat.isEmpty())
            field.displayFormat = kept->displayFormat;
        refreshed.push_back(std::move(field));
    }
    m_def.fields = std::move(refreshed);
}

} // namespace brenvik
