/*
 * Ties a named connection object to its registry for the connection's whole life and checks which
 * names it may take. That name is what ReportDataView looks up through
 * ReportConnectionRegistry::FindConnection.
 */
#include "platform/report/ReportDataSetConnection.h"

#include "platform/core/Exception.h"
#include "platform/report/ReportConnectionRegistry.h"

namespace brenvik {

namespace {

bool IsValidComponentName(const QString& name) {
    if (name.size() > 255)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // A digit passes only after the first character, so "a1" is accepted and "1a" is refused.
        // An empty name passes because the loop never runs.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

} // namespace

ReportDataSetConnection::ReportDataSetConnection(ReportConnectionRegistry& registry, QObject* owner)
    : QObject(owner), m_registry(&registry) {
    m_registry->Add(this);
}

ReportDataSetConnection::~ReportDataSetConnection() {
    if (m_registry)
        m_registry->Remove(this);
}

void ReportDataSetConnection::SetName(const QString& name) {
    if (!IsValidComponentName(name))
        throw Exception(QStringLiteral("\"%1\" is not a valid data connection name").arg(name.left(80)));
    m_name = name;
}

} // namespace brenvik
