#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace brenvik::ui {

// One running copy of the program per folder. The running copy holds a lock beside the settings
// file for as long as it runs (the system drops it with the process, however it ends) and listens on a
// local socket named from its folder, in a folder that only its user can enter. A later start
// from the same folder finds the lock taken, asks the running copy through that socket to show its
// main window, and ends.
//
// Only the lock decides which copy runs: a socket that cannot be made or reached (another user's
// file in the way, a folder that is not private) costs only the showing of the window.
class RunningCopy : public QObject {
    Q_OBJECT
public:
    // How long a later start waits for the running copy to answer.
    static constexpr int kAnswerWaitMs = 10000;

    explicit RunningCopy(const QString& iniPath);
    ~RunningCopy() override;

    // True when this start is the program's running copy from now on; false when another copy
    // from the same folder runs. A lock that cannot be made at all (a folder the user may not
    // write) is logged and the start goes on.
    bool Claim();
    // For a start that found another copy running: asks it to show its main window. False when it
    // did not answer within kAnswerWaitMs.
    bool AskToShow() const;

    QString LockPath() const { return m_lockPath; }
    QString SocketPath() const { return m_socketPath; }

signals:
    // A later start asked for the main window.
    void showRequested();

private:
    void listen();
    void answer();

    QString m_lockPath;
    int m_lockFd = -1;    // holds the lock while open
    QString m_socketPath; // empty when no private folder could hold it
    QLocalServer m_server;
};

} // namespace brenvik::ui
