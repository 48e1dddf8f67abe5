#pragma once

#include <QObject>
#include <QTimer>

namespace brenvik::dbx {
class SqlConnection;
}

namespace brenvik::ui {

// The busy cursor over the program's windows while a call to the server has waited longer than
// a moment (the windows keep running meanwhile, so nothing else would tell that they wait).
class BusyCursor : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelay = 1000; // ms a call waits before the cursor shows it

    explicit BusyCursor(dbx::SqlConnection& connection, QObject* parent = nullptr);
    ~BusyCursor() override;

private:
    void waitingChanged(bool waiting);
    void show();
    void hide();

    QTimer m_delay;
    bool m_shown = false;
};

} // namespace brenvik::ui
