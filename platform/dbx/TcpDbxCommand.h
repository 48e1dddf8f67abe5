#pragma once

#include "platform/dbx/DbxCommand.h"
#include "platform/wire/Messages.h"

#include <memory>
#include <vector>

namespace brenvik::dbx {

class ClientTransport;

// A server-method command over the wire protocol. Prepare asks the server for the method's
// parameter list; ExecuteUpdate sends every in and var value and stores the var, out and result
// values that come back. Once its connection is closed (even if the SqlConnection was opened again)
// every call raises "Not connected to the server".
class TcpDbxCommand : public DbxCommand {
public:
    explicit TcpDbxCommand(std::weak_ptr<ClientTransport> transport);

    void setCommandType(const QString& type) override;
    void setText(const QString& text) override;
    void Prepare() override;
    bool prepared() const override { return m_prepared; }
    int parameterCount() const override { return static_cast<int>(m_values.size()); }
    DbxValue& parameter(int ordinal) override;
    ParamDirection parameterDirection(int ordinal) const override;
    void ExecuteUpdate() override;

    // The declared name and type label of a parameter, as the server gave them.
    const wire::ParamInfo& parameterInfo(int ordinal) const;

private:
    std::shared_ptr<ClientTransport> liveTransport() const;
    void checkOrdinal(int ordinal) const;

    std::weak_ptr<ClientTransport> m_transport;
    QString m_commandType = kServerMethodCommandType;
    QString m_text;
    bool m_prepared = false;
    std::vector<wire::ParamInfo> m_params;
    std::vector<DbxValue> m_values;
};

} // namespace brenvik::dbx
