#pragma once

#include "platform/variant/Variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace brenvik {

// One report binding, an entry of the description of a printed report:
//   <data connection>;<not read>;<query id>;<filter>
// The filter is parts separated by "&", each of pieces separated by "|":
//   field|operator|'literal'         -> [field, operator, literal]
//   field|operator|RowField|AND      -> [field, operator, the queue row's RowField as text, AND]
struct ReportBinding {
    QString entry;          // the whole entry, trimmed: names it in messages
    QString connectionName; // trimmed
    QString queryId;        // trimmed; checked by BindingQueryId
    QString filterText;     // trimmed; empty selects the default filter
};

// Cuts the description at "##" and trims each entry of leading and trailing characters up to the
// blank; entries left empty are skipped. Text after a fourth ";" of an entry is not read.
std::vector<ReportBinding> ParseReportBindings(const QString& description);

// The query id as decimal text; anything else raises Exception naming the entry.
int32_t BindingQueryId(const ReportBinding& binding);

// The queue row's value of a field, as text; raises when the row has no such field.
using RowFieldText = std::function<QString(const QString& fieldName)>;

// The Condition array of a non-empty filter, one condition per part in the order written.
// A part with fewer pieces than its value's kind needs (three for a quoted value, four for a
// value naming a row field) raises Exception naming the entry, and so does a row field that
// rowField cannot give.
Variant BindingFilter(const ReportBinding& binding, const RowFieldText& rowField);

// Trims leading and trailing characters whose code is 32 or less.
QString TrimControls(const QString& text);

} // namespace brenvik
