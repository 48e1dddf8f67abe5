#pragma once

#include "foundations/RecordFields.h"

namespace brenvik {

class ClientDataSet;

// The current record of a client data set, as the amount spelling reads it. A closed data set, or
// none, has no fields.
class DataSetRecordFields : public RecordFields {
public:
    explicit DataSetRecordFields(const ClientDataSet* dataSet) : m_dataSet(dataSet) {}

    bool HasField(const QString& name) const override;
    double FieldAsFloat(const QString& name) const override;

private:
    const ClientDataSet* m_dataSet;
};

} // namespace brenvik
