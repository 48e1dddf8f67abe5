/*
 * Hands the command line to runAppServer and exits with its result.
 */
#include "appserver/AppServerCli.h"

int main(int argc, char** argv) {
    return brenvik::appserver::runAppServer(argc, argv);
}
