/*
 * Answers the amount spelling's field questions from the data set's current record; without a data
 * set, HasField is false and FieldAsFloat throws DataSetError.
 */
#include "agent/DataSetRecordFields.h"

#include "platform/dataset/ClientDataSet.h"

namespace brenvik {

bool DataSetRecordFields::HasField(const QString& name) const {
    return m_dataSet && m_dataSet->FindField(name);
}

double DataSetRecordFields::FieldAsFloat(const QString& name) const {
    if (!m_dataSet)
        throw DataSetError(QStringLiteral("No data set to read the field %1 from").arg(name));
    return m_dataSet->FieldByName(name).AsFloat();
}

} // namespace brenvik
