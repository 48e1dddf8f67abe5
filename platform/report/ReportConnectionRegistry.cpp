/*
 * Keeps a flat list of live data connections. Each connection adds itself when it is made and
 * removes itself when it is destroyed. If the registry dies first, it clears their back pointers.
 */
#include "platform/report/ReportConnectionRegistry.h"

#include "platform/report/ReportDataSetConnection.h"

#include <algorithm>

namespace brenvik {

ReportConnectionRegistry::~ReportConnectionRegistry() {
    // Clearing the back pointer stops a later connection destructor from calling Remove on a
    // registry that no longer exists.
    for (ReportDataSetConnection* c : m_connections)
        c->m_registry = nullptr;
}

ReportDataSetConnection* ReportConnectionRegistry::FindConnection(const QString& name) const {
    if (name.isEmpty())
        return nullptr;
    // A linear scan in insertion order, so among names equal up to case the earliest connection
    // wins.
    for (ReportDataSetConnection* c : m_connections)
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void ReportConnectionRegistry::Add(ReportDataSetConnection* connection) {
    m_connections.push_back(connection);
}

void ReportConnectionRegistry::Remove(ReportDataSetConnection* connection) {
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection),
                        m_connections.end());
}

} // namespace brenvik
