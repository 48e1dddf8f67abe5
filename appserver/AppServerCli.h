#pragma once

namespace brenvik::appserver {

// The brenvik-appserver program: serve, add a queue row, or switch a fault of a running server.
// See --help.
int runAppServer(int argc, char** argv);

} // namespace brenvik::appserver
