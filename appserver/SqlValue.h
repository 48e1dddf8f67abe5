#pragma once

#include "platform/variant/Variant.h"

#include <QVariant>

namespace brenvik::appserver {

// A client's value as a value bound to SQL. Unassigned and Null bind as SQL NULL; an array raises.
QVariant toSqlValue(const Variant& value);
// A value read from SQLite as a variant: integers that fit 32 bits as int32, NULL as Null.
Variant fromSqlValue(const QVariant& value);

} // namespace brenvik::appserver
