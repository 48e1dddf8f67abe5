#pragma once

#include "platform/variant/Variant.h"

#include <QString>

namespace brenvik {

// The Condition arrays the data module sends: each condition is [field, operator, value, conjunction].
namespace QueueConditions {

// The S_WMSOptions row of the company that names the queue form.
Variant QueueForm(const QString& compId);
// The S_QueryList row of data set 0 of the queue form.
Variant QueueQuery(int32_t formId);
// A condition no row meets: the queue's structure without rows.
Variant QueueStructure();
// The queue rows of this agent: its business group (text) and printer number (integer).
Variant QueueFilter(const QString& baseTable, const QString& businessGroupId, int32_t printerNo);

} // namespace QueueConditions

} // namespace brenvik
