#pragma once

#include "foundations/RecordFields.h"

#include <QString>
#include <functional>

namespace brenvik {

class ReportProject;

// Sets one report parameter (name, value).
using ReportParamSetter = std::function<void(const QString& name, const QString& value)>;

// The sentence every printed document carries in SYS_PRODUCT_INFO.
QString ProductInfo();

// Sets the six parameters every printed document receives, in this order: HEADER, FOOTER,
// SPELLNUMBER (words of TotalVAT_LCY), SPELLNUMBER_CRN (words of TotalVAT), SYS_PRODUCT_INFO,
// SYS_PRINTED_BY. Each total is spelled when its parameter is set, so a total that cannot be
// spelled raises after the parameters before it are set. Errors of the record pass through.
void SetReportParams(const ReportParamSetter& setParam, const RecordFields& record);

// The same on a report project; without a project nothing is done.
void SetReportParams(ReportProject* project, const RecordFields& record);

} // namespace brenvik
