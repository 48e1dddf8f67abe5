#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace brenvik::appserver {

// Logs an event that clients can make happen at any rate, under a kind to sum it up by (the server
// sums them up, see rpc::RefusalLog); detail is the event's whole line.
using Note = std::function<void(const char* kind, const QString& detail)>;

// The note given, or, without one, a note that logs a line for each event.
inline Note noteOrLine(Note note) {
    if (note)
        return note;
    return [](const char*, const QString& detail) { qWarning("%s", qUtf8Printable(detail)); };
}

} // namespace brenvik::appserver
