#pragma once

namespace brenvik::rpc {

// Descriptors this process may still open. With none left, accepting a connection fails at once, and
// again at every turn of the event loop while the connection waits: the server would spin. So it stops
// accepting while fewer than kDescriptorReserve are left and looks again each second; waiting clients
// stay in the system's queue meanwhile. The reserve exceeds the listen queue (50), which Qt may accept
// at one go, and leaves some for the databases.
constexpr int kDescriptorReserve = 64;

// Whether fewer than kDescriptorReserve descriptors are left under the process's limit.
bool fewDescriptorsLeft();

} // namespace brenvik::rpc
