#pragma once

#include "platform/report/ReportConnectionRegistry.h"
#include "platform/report/ReportProjectDefinition.h"
#include "platform/report/ReportProjectManager.h"

#include <QHash>
#include <QStringList>
#include <optional>

class QIODevice;

namespace brenvik {

class ReportSystem;

// A report project: loaded from its stored form, opened, one of its reports selected, given its
// parameters and data, and run through its report system.
class ReportProject {
public:
    explicit ReportProject(ReportSystem* engine = nullptr);

    ReportSystem* Engine() const { return m_engine; }
    void SetEngine(ReportSystem* engine) { m_engine = engine; }

    // The data connections the data views of this project find by name.
    ReportConnectionRegistry& Connections() { return m_connections; }

    // Reads the stored project from the stream (at most ReportLoader::kMaxBytes) and checks it.
    // Replaces any project held before, which is closed first. A project that cannot be read
    // raises brenvik::Exception and leaves nothing loaded.
    void LoadRaveBlob(QIODevice& stream);
    void LoadRaveBlob(const QByteArray& blob);

    // Opening needs a loaded project (InvalidOperation otherwise) and makes its data views.
    // Closing the project drops the data views and the selected report.
    bool Active() const { return m_active; }
    void SetActive(bool active);

    // The names of the open project's reports, in project order; with fullNames each is prefixed
    // with the project's name and a dot. Empty when the project is not open.
    void GetReportList(QStringList& list, bool fullNames) const;
    // Makes the named report (compared without regard to case) the active one; false, with the
    // selection unchanged, when the open project has no such report.
    bool SelectReport(const QString& reportName, bool fullName);
    // The description of the active report; empty when none is selected.
    QString ReportDesc() const;
    QString SelectedReport() const;

    // Parameters (names compared without regard to case) stay set until Close.
    void SetParam(const QString& name, const QString& value);
    QString Param(const QString& name) const { return m_params.value(name.toUpper()); }

    ReportProjectManager& ProjMan() { return m_projMan; }

    // Runs the active report through the engine (InvalidOperation when the project is not open,
    // no report is selected or there is no engine).
    void Execute();

    // Forgets the loaded project and the parameters.
    void Close();

private:
    ReportSystem* m_engine;
    ReportConnectionRegistry m_connections;
    std::optional<ReportProjectDefinition> m_definition;
    bool m_active = false;
    int m_selected = -1;
    QHash<QString, QString> m_params;
    ReportProjectManager m_projMan;
};

} // namespace brenvik
