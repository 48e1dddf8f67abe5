/*
 * Fills the fixed parameters of a printed document through a setter callback. The project overload
 * wraps the project's SetParam in that callback, so both paths set the same names in the same
 * order.
 */
#include "foundations/ReportParams.h"

#include "foundations/AmountInWords.h"
#include "platform/report/ReportProject.h"

namespace brenvik {

QString ProductInfo() {
    return QStringLiteral("Отпечатано с Brenvik – https://brenvik.example.org");
}

void SetReportParams(const ReportParamSetter& setParam, const RecordFields& record) {
    // HEADER, FOOTER and SYS_PRINTED_BY are always set to empty text.
    setParam(QStringLiteral("HEADER"), QString());
    setParam(QStringLiteral("FOOTER"), QString());
    setParam(QStringLiteral("SPELLNUMBER"), SpellDocumentTotal(false, record));
    setParam(QStringLiteral("SPELLNUMBER_CRN"), SpellDocumentTotal(true, record));
    setParam(QStringLiteral("SYS_PRODUCT_INFO"), ProductInfo());
    setParam(QStringLiteral("SYS_PRINTED_BY"), QString());
}

void SetReportParams(ReportProject* project, const RecordFields& record) {
    if (!project)
        return;
    SetReportParams([project](const QString& name, const QString& value) { project->SetParam(name, value); },
                    record);
}

} // namespace brenvik
