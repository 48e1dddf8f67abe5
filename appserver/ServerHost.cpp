/*
 * Puts a KavrelService on an RPC server. It builds the service with the host's fault switches,
 * binds the service methods and the admin method, and starts a timer that expires unused
 * providers, logins and databases.
 */
#include "appserver/ServerHost.h"

#include "appserver/ServiceBindings.h"
#include "appserver/rpc/EventGuard.h"
#include "appserver/rpc/RpcServer.h"

#include <algorithm>

namespace brenvik::appserver {

ServerHost::ServerHost(rpc::RpcServer& server, const QString& databasePath, const ServiceOptions& options)
    : QObject(&server), m_service(std::make_unique<KavrelService>(databasePath, m_faults, [&] {
          ServiceOptions summed = options;
          summed.note = [&server](const char* kind, const QString& detail) { server.note(kind, detail); };
          return summed;
      }())) {
    bindService(server, *m_service);
    bindAdmin(server, m_faults, options.faultSwitches);
    // A database another program keeps locked fails this now and then: the next tick tries again.
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        rpc::guardEvent("Expiring unused providers, logins and databases",
                        [this] { m_service->expireUnused(); });
    });
    // A quarter of the providers' idle time, kept between 1 and 60 seconds: an idleMs of 120000
    // ticks every 30000 ms, and an idleMs of 2000 ticks every 1000 ms.
    m_expiry.start(static_cast<int>(std::clamp<qint64>(options.providers.idleMs / 4, 1000, 60000)));
}

} // namespace brenvik::appserver
