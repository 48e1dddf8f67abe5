// The floor of the idle benchmark: a bare Qt widgets program with one window and its event loop,
// doing nothing. idle_bench measures it beside the agent.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    return app.exec();
}
