#pragma once

#include "platform/dbx/ParamDirection.h"
#include "platform/variant/Variant.h"

#include <QString>
#include <variant>
#include <vector>

namespace brenvik::wire {

// One declared parameter of a server method; a result is the last entry, with direction Result.
// The type is a label for people and logs; values carry their own kinds.
struct ParamInfo {
    QString name;
    dbx::ParamDirection direction = dbx::ParamDirection::In;
    QString type;
};

// Client to server: the parameter list of a method.
struct PrepareRequest {
    QString method;
};

// Client to server: run a method with one value per entry of its parameter list (results included;
// out and result entries travel as Unassigned).
struct ExecuteRequest {
    QString method;
    std::vector<Variant> values;
};

// Server to client: the answer to PrepareRequest.
struct PrepareReply {
    std::vector<ParamInfo> params;
};

// Server to client: the values of the var, out and result entries, in ordinal order.
struct ExecuteReply {
    std::vector<Variant> values;
};

// Server to client: the request failed; the message is meant for the user. notLoggedIn: refused
// because the server does not know the caller's login (see NotLoggedIn).
struct ErrorReply {
    QString message;
    bool notLoggedIn = false;
};

using Request = std::variant<PrepareRequest, ExecuteRequest>;
using Reply = std::variant<PrepareReply, ExecuteReply, ErrorReply>;

} // namespace brenvik::wire
