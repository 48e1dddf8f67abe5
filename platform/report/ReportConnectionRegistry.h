#pragma once

#include <QString>
#include <vector>

namespace brenvik {

class ReportDataSetConnection;

// The data connections a report project can see. Connections enter when they are made and
// leave when they are destroyed; data views find theirs by name.
class ReportConnectionRegistry {
public:
    ReportConnectionRegistry() = default;
    ReportConnectionRegistry(const ReportConnectionRegistry&) = delete;
    ReportConnectionRegistry& operator=(const ReportConnectionRegistry&) = delete;
    // Connections that outlive the registry are detached, so they never reach back into it.
    ~ReportConnectionRegistry();

    // The first connection, in the order they were made, whose name equals name without regard
    // to case; nullptr when there is none. An empty name finds nothing.
    ReportDataSetConnection* FindConnection(const QString& name) const;
    int Count() const { return static_cast<int>(m_connections.size()); }

private:
    friend class ReportDataSetConnection;
    void Add(ReportDataSetConnection* connection);
    void Remove(ReportDataSetConnection* connection);

    std::vector<ReportDataSetConnection*> m_connections;
};

} // namespace brenvik
