#pragma once

namespace brenvik::rpc {
class RpcServer;
}

namespace brenvik::appserver {

class FaultSwitches;
class KavrelService;

// Registers on the RPC server the TrdmKavrel methods that the service answers and the two provider
// methods, and declares every other method of the remote-method table, so that it prepares but
// answers "not supported by this server". Sessions of closed connections are forgotten.
void bindService(rpc::RpcServer& server, KavrelService& service);

// Registers Admin.SetFault(Fault: text; Value: int32): Boolean, accepted only from this computer.
// Faults: "refuse-logins" (Value: the code LogIn answers), "accept-logins", "fail-checks" (Value: how
// many CheckConnection calls answer False; -1 every call until cleared), "drop-connections",
// "refuse-connections" (Value: ms), "delay" (Value: ms, 0 none), "corrupt" (Value: how many replies
// are sent malformed), "clear" (everything back to normal).
void bindAdmin(rpc::RpcServer& server, FaultSwitches& faults);

} // namespace brenvik::appserver
