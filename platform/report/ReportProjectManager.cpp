/*
 * Looks up an open project's data views by name, ignoring case; the first match wins, and nullptr
 * means none.
 */
#include "platform/report/ReportProjectManager.h"

namespace brenvik {

ReportDataView* ReportProjectManager::FindDataView(const QString& name) const {
    for (const auto& view : m_dataViews)
        if (view->Name().compare(name, Qt::CaseInsensitive) == 0)
            return view.get();
    return nullptr;
}

} // namespace brenvik
