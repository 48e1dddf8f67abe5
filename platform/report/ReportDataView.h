#pragma once

#include "platform/report/ReportProjectDefinition.h"

#include <QStringList>
#include <vector>

namespace brenvik {

class ReportConnectionRegistry;
class ReportDataSource;

// A report's view of one data connection: the fields the report knows, and the data source found
// under the connection's name.
class ReportDataView {
public:
    ReportDataView(ReportDataViewDef def, const ReportConnectionRegistry& connections);

    const QString& Name() const { return m_def.name; }
    const QString& ConnectionName() const { return m_def.connection; }
    const std::vector<ReportFieldDef>& Fields() const { return m_def.fields; }
    // The field of that name, compared without regard to case; nullptr when there is none.
    const ReportFieldDef* FindField(const QString& name) const;

    // The data source behind the connection of this view's connection name, or nullptr.
    ReportDataSource* DataSource() const;

    // Makes the fields match those of the data source: a field of the same name and type stays
    // (keeping the display format the report gave it, or taking the source's when it gave none),
    // a field whose type changed is replaced, new fields are added, fields that are gone are removed.
    // The fields then stand in the source's order. Without a data source nothing changes.
    // Returns a note for every field replaced that the report wrote with a type other than
    // string or with a display format, saying what the report's type and format gave way to.
    QStringList RefreshFields();

private:
    ReportDataViewDef m_def;
    const ReportConnectionRegistry& m_connections;
};

} // namespace brenvik
