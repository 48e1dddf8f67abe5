/*
 * Holds one stored report project and takes it through load, open, select and run. Loading closes
 * and empties the project before parsing, so a failed parse leaves nothing loaded. Opening builds
 * one data view per stored definition against the connection registry. Running hands the report
 * system a renderer bound to the selected report, the data views and the parameters.
 */
#include "platform/report/ReportProject.h"

#include "platform/core/Exception.h"
#include "platform/report/ReportLoader.h"
#include "platform/report/ReportRenderer.h"
#include "platform/report/ReportSystem.h"

#include <QIODevice>

namespace brenvik {

ReportProject::ReportProject(ReportSystem* engine) : m_engine(engine) {}

void ReportProject::LoadRaveBlob(QIODevice& stream) {
    // One byte past the limit is read so that an overlong stream is not silently cut down to
    // exactly the limit.
    const QByteArray bytes = stream.read(ReportLoader::kMaxBytes + 1);
    LoadRaveBlob(bytes);
}

void ReportProject::LoadRaveBlob(const QByteArray& blob) {
    // The data views built from the old definition go before it does; if Parse throws,
    // m_definition stays empty.
    SetActive(false);
    m_definition.reset();
    m_definition = ReportLoader::Parse(blob);
}

void ReportProject::SetActive(bool active) {
    if (active == m_active)
        return;
    // Reset on opening and on closing, so m_selected at zero or above implies an open project.
    m_selected = -1;
    m_projMan.m_dataViews.clear();
    if (active) {
        if (!m_definition)
            throw InvalidOperation(QStringLiteral("No report project is loaded"));
        for (const ReportDataViewDef& def : m_definition->dataViews)
            m_projMan.m_dataViews.push_back(std::make_unique<ReportDataView>(def, m_connections));
    }
    m_active = active;
}

void ReportProject::GetReportList(QStringList& list, bool fullNames) const {
    list.clear();
    // Load and Close both close before they drop the definition, so an open project always has
    // one.
    if (!m_active)
        return;
    for (const ReportDefinition& report : m_definition->reports)
        list << (fullNames ? m_definition->name + QLatin1Char('.') + report.name : report.name);
}

bool ReportProject::SelectReport(const QString& reportName, bool fullName) {
    if (!m_active)
        return false;
    QString name = reportName;
    // E.g. project "Sales" and the name "sales.Monthly" leave "Monthly" to look up.
    if (fullName) {
        const QString prefix = m_definition->name + QLatin1Char('.');
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            return false;
        name = name.mid(prefix.size());
    }
    const auto& reports = m_definition->reports;
    // When names differ only by case, the first match wins.
    for (size_t i = 0; i < reports.size(); ++i)
        if (reports[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_selected = static_cast<int>(i);
            return true;
        }
    return false;
}

QString ReportProject::ReportDesc() const {
    return m_selected < 0 ? QString() : m_definition->reports[m_selected].description;
}

QString ReportProject::SelectedReport() const {
    return m_selected < 0 ? QString() : m_definition->reports[m_selected].name;
}

void ReportProject::SetParam(const QString& name, const QString& value) {
    m_params.insert(name.toUpper(), value);
}

void ReportProject::Execute() {
    if (!m_active || m_selected < 0)
        throw InvalidOperation(QStringLiteral("No report is selected in an open report project"));
    if (!m_engine)
        throw InvalidOperation(QStringLiteral("The report project has no report system"));
    const ReportDefinition& report = m_definition->reports[m_selected];
    ReportRenderer renderer(report, m_projMan, m_params);
    m_engine->Execute(renderer, report.name);
}

void ReportProject::Close() {
    SetActive(false);
    m_definition.reset();
    m_params.clear();
}

} // namespace brenvik
