#pragma once

#include <QString>

namespace brenvik {

// Read access to the fields of a data set's current record, as the amount spelling needs it.
class RecordFields {
public:
    virtual ~RecordFields() = default;

    virtual bool HasField(const QString& name) const = 0;
    // The field's value as a float; a Null value reads as 0. Errors of the data layer pass through.
    virtual double FieldAsFloat(const QString& name) const = 0;
};

} // namespace brenvik
