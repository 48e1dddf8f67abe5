#pragma once

#include "platform/variant/Variant.h"
#include "platform/wire/Messages.h"

#include <QByteArray>
#include <QHostAddress>
#include <functional>
#include <vector>

namespace brenvik::rpc {

using ParamInfo = wire::ParamInfo;

// A method's parameter list in ordinal order; the result, when there is one, is the last entry
// with direction Result.
struct MethodSignature {
    std::vector<ParamInfo> params;
};

// Who is calling: one per client connection, alive as long as the connection.
struct CallContext {
    quint64 connectionId = 0;
    QHostAddress peer;
    // The key of the client's greeting: the same on every connection of one client.
    QByteArray clientKey;
    // Set by the methods once the client has logged in: only then may the connection stay idle.
    bool loggedIn = false;
};

// Runs a method. values holds one entry per signature entry, in order: in and var entries as
// the client sent them, out and result entries Unassigned; the handler sets the var, out and
// result entries. An exception becomes an error reply carrying its message.
using MethodHandler = std::function<void(CallContext&, std::vector<Variant>& values)>;

} // namespace brenvik::rpc
