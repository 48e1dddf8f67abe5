#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>

namespace brenvik::rpc {

// Connections the server closes or refuses, logged summed up: the first of each kind in a minute with
// its details, then one line a minute with how many of each kind there were. A flood of connections
// (a thousand a second that never log in) then costs the log a few lines a minute, not one line each.
class RefusalLog : public QObject {
public:
    explicit RefusalLog(QObject* parent = nullptr);

    // kind: what happened to the connection, for the count ("closed to make room for a new one");
    // detail: the whole line, logged when it is the first of its kind in the minute.
    void note(const char* kind, const QString& detail);

private:
    void summarise();

    QTimer m_minute;
    std::map<QString, long long> m_counts;
};

} // namespace brenvik::rpc
