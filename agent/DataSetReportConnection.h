#pragma once

#include "platform/report/ReportDataSetConnection.h"
#include "platform/report/ReportDataSource.h"

namespace brenvik {

class ClientDataSet;

// A report data connection over a client data set: the data views whose connection name equals
// this Name read the data set's records. A child of the data set, so it goes when the data set goes.
class DataSetReportConnection : public ReportDataSetConnection, public ReportDataSource {
    Q_OBJECT
public:
    DataSetReportConnection(ReportConnectionRegistry& registry, ClientDataSet& dataSet);
    ~DataSetReportConnection() override;

    int FieldCount() const override;
    ReportFieldDef FieldDef(int index) const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    QVariant Value(int index) const override;
    QString Text(int index) const override;

private:
    ClientDataSet& m_dataSet;
};

} // namespace brenvik
