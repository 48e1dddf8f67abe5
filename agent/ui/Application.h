#pragma once

#include <QApplication>

namespace brenvik::ui {

// The application object: an exception that a handler let through into the event loop goes to
// the application's exception handler instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace brenvik::ui
