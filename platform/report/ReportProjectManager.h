#pragma once

#include "platform/report/ReportDataView.h"

#include <memory>
#include <vector>

namespace brenvik {

// The components of an open report project that the program walks through: its data views, in
// project order.
class ReportProjectManager {
public:
    const std::vector<std::unique_ptr<ReportDataView>>& DataViews() const { return m_dataViews; }
    ReportDataView* FindDataView(const QString& name) const;

private:
    friend class ReportProject;
    std::vector<std::unique_ptr<ReportDataView>> m_dataViews;
};

} // namespace brenvik
