// Loads arbitrary bytes as a stored report project: it must load or be refused with
// brenvik::Exception; a project that loads must open and select each of its reports.
#include "platform/core/Exception.h"
#include "platform/report/ReportProject.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    brenvik::ReportProject project;
    try {
        project.LoadRaveBlob(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const brenvik::Exception&) {
        return 0;
    }
    project.SetActive(true);
    QStringList names;
    project.GetReportList(names, false);
    for (const QString& name : names)
        if (!project.SelectReport(name, false))
            std::abort();
    for (const auto& view : project.ProjMan().DataViews())
        view->RefreshFields();
    project.Close();
    return 0;
}
