#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>

namespace brenvik::rpc {

// What clients can make the server refuse at any rate (connections closed or refused, database choices
// refused, logins ended to make room), logged summed up: the first of each kind in a minute with its
// details, then one line a minute with how many of each kind there were. A flood (a thousand
// connections a second that never log in) then costs the log a few lines a minute, not one line each.
class RefusalLog : public QObject {
public:
    explicit RefusalLog(QObject* parent = nullptr);

    // kind: what happened, for the count ("connections closed without a login to make room for a new one");
    // detail: the whole line, logged when it is the first of its kind in the minute.
    void note(const char* kind, const QString& detail);

private:
    void summarise();

    QTimer m_minute;
    std::map<QString, long long> m_counts;
};

} // namespace brenvik::rpc
