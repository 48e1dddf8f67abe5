#pragma once

#include <QObject>
#include <QString>

namespace brenvik {

class ReportConnectionRegistry;
class ReportDataSource;

// Exposes a data source to the reports under a name: a data view whose connection name equals
// this Name reads its records from DataSet. Owned like any QObject (normally by the data set it
// exposes, so that it goes with it).
class ReportDataSetConnection : public QObject {
    Q_OBJECT
public:
    ReportDataSetConnection(ReportConnectionRegistry& registry, QObject* owner = nullptr);
    ~ReportDataSetConnection() override;

    const QString& Name() const { return m_name; }
    // A name is empty, or a letter or "_" followed by letters, digits and "_" (at most 255
    // characters, ASCII); anything else raises brenvik::Exception and keeps the old name.
    void SetName(const QString& name);

    ReportDataSource* DataSet() const { return m_dataSet; }
    // The source is not owned; clear it (nullptr) before the source goes away.
    void SetDataSet(ReportDataSource* dataSet) { m_dataSet = dataSet; }

private:
    friend class ReportConnectionRegistry;
    ReportConnectionRegistry* m_registry;
    QString m_name;
    ReportDataSource* m_dataSet = nullptr;
};

} // namespace brenvik
