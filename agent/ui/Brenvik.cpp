// The program entry: error log, application, then the program's own start and stop order.
#include "agent/uDM.h"
#include "agent/ui/Application.h"
#include "agent/ui/Program.h"
#include "foundations/ErrorLog.h"

#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    brenvik::ScopedErrorLog errorLog; // opened first, closed after everything else
    brenvik::ui::Application app(argc, argv);
    brenvik::ui::Program program(brenvik::TDM::DefaultIniPath(), QSystemTrayIcon::isSystemTrayAvailable());
    return program.Run();
}
