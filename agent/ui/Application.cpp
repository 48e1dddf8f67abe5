#include "agent/ui/Application.h"

#include "agent/ui/ExceptionGuard.h"

namespace brenvik::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Hidden in the tray, the program has no window open; it ends when its main window closes.
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    return false;
}

} // namespace brenvik::ui
