#pragma once

#include "platform/report/ReportDataSource.h"

#include <QVariantList>
#include <vector>

namespace brenvik::test {

// Rows held in memory; Text gives the value's plain text, as a data set without display formats.
class FakeReportDataSource : public ReportDataSource {
public:
    FakeReportDataSource(std::vector<ReportFieldDef> fields, std::vector<QVariantList> rows = {})
        : m_fields(std::move(fields)), m_rows(std::move(rows)) {}

    int FieldCount() const override { return static_cast<int>(m_fields.size()); }
    ReportFieldDef FieldDef(int index) const override { return m_fields.at(index); }
    void First() override { m_row = 0; }
    void Next() override { ++m_row; }
    bool Eof() const override { return m_row >= m_rows.size(); }
    QVariant Value(int index) const override { return m_rows.at(m_row).at(index); }
    QString Text(int index) const override { return Value(index).toString(); }

private:
    std::vector<ReportFieldDef> m_fields;
    std::vector<QVariantList> m_rows;
    size_t m_row = 0;
};

} // namespace brenvik::test
