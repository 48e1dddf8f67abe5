#pragma once

#include "appserver/KavrelService.h"

namespace brenvik::rpc {
class RpcServer;
struct CallContext;
} // namespace brenvik::rpc

namespace brenvik::appserver {

class FaultSwitches;

// The caller of a connection: its client is its address and (a digest of) its greeting's key, so that
// neither another machine nor another program on the same machine is taken for it.
Caller callerOf(const rpc::CallContext& context);

// Registers on the RPC server the TrdmKavrel methods that the service answers and the two provider
// methods, and declares every other method of the remote-method table, so that it prepares but
// answers "not supported by this server". Only what the agent calls before its login answers a client
// that has not logged in; its providers, its database and its login are the client's own.
void bindService(rpc::RpcServer& server, KavrelService& service);

// Registers Admin.SetFault(Fault: text; Value: int32): Boolean, accepted only from this computer and
// only when `enabled` (otherwise it answers that the server takes no faults).
// Faults: "refuse-logins" (Value: the code LogIn answers), "accept-logins", "fail-checks" (Value: how
// many CheckConnection calls answer False; -1 every call until cleared), "drop-connections",
// "refuse-connections" (Value: ms), "delay" (Value: ms, 0 none; from the next reply on), "corrupt" (Value:
// how many replies are sent malformed), "clear" (everything back to normal).
void bindAdmin(rpc::RpcServer& server, FaultSwitches& faults, bool enabled);

} // namespace brenvik::appserver
