#include "appserver/ServerHost.h"

#include "appserver/ServiceBindings.h"
#include "appserver/rpc/RpcServer.h"

namespace brenvik::appserver {

ServerHost::ServerHost(rpc::RpcServer& server, const QString& databasePath, int providersPerClient)
    : QObject(&server),
      m_service(std::make_unique<KavrelService>(databasePath, m_faults, providersPerClient)) {
    bindService(server, *m_service);
    bindAdmin(server, m_faults);
}

} // namespace brenvik::appserver
