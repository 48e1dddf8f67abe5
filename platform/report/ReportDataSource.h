#pragma once

#include "platform/report/ReportFieldDef.h"

#include <QString>
#include <QVariant>

namespace brenvik {

// The records a report reads, seen through a cursor. The program adapts its data sets to this,
// so that the report engine knows nothing of how the data was fetched.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;

    virtual int FieldCount() const = 0;
    // Field index runs from 0 to FieldCount() - 1.
    virtual ReportFieldDef FieldDef(int index) const = 0;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;

    // The current record's value of a field; a null QVariant for a field without a value.
    virtual QVariant Value(int index) const = 0;
    // The current record's value as the source itself shows it (its own display format applied).
    virtual QString Text(int index) const = 0;

    // Index of the field of that name (compared without regard to case), or -1.
    int FieldIndex(const QString& name) const;
};

} // namespace brenvik
