#pragma once

#include "platform/variant/Variant.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace brenvik::appserver {

class ColumnSet;

// A WHERE expression with its values bound as parameters, in placeholder order.
struct ConditionFilter {
    QString sql; // empty when there is no condition
    std::vector<QVariant> binds;

    // Turns a Condition array into SQL. The filter is Unassigned, Null or an array of conditions, each an
    // array [field, operator, value, conjunction] or [field, operator, literal]. Fields are resolved through
    // the column set; a field written as a whole number ("1" in "1 = 2") is a literal compared as text.
    // Operators are "=" and "<>"; conditions are joined by AND (a conjunction is "AND" or empty; the last
    // condition's is not used). Anything else raises brenvik::Exception and builds nothing.
    static ConditionFilter build(const Variant& conditions, const ColumnSet& columns);

    // " WHERE <sql>" or an empty text.
    QString whereClause() const;
};

} // namespace brenvik::appserver
