#pragma once

#include "appserver/FaultSwitches.h"
#include "appserver/KavrelService.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace brenvik::rpc {
class RpcServer;
}

namespace brenvik::appserver {

// The service, its fault switches and their bindings on one RPC server. A child of the server, so it
// lives and dies on the server's thread, as the database connections must.
class ServerHost : public QObject {
public:
    ServerHost(rpc::RpcServer& server, const QString& databasePath, const ServiceOptions& options = {});

    KavrelService& service() { return *m_service; }
    FaultSwitches& faults() { return m_faults; }

private:
    FaultSwitches m_faults;
    std::unique_ptr<KavrelService> m_service;
    QTimer m_expiry; // drops providers and logins left unused
};

} // namespace brenvik::appserver
