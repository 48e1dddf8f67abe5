/*
 * Connects the RPC server's method names to the service. bindService walks the remote-method
 * table: it registers a handler from serviceHandlers for each name that has one and only declares
 * the rest. It then registers the two provider methods and a greeting handler. Every registered
 * call first decides, through openBeforeLogin or loggedInCaller, whether the client must have
 * logged in, and keeps the CallContext's loggedIn flag in step with the service's view of the
 * caller. Handlers read and write the values vector in place, by position. bindAdmin adds a
 * separate fault-switching method.
 */
#include "appserver/ServiceBindings.h"

#include "appserver/KavrelService.h"
#include "appserver/rpc/RpcServer.h"
#include "platform/dataset/ProviderMethods.h"
#include "server_access/RemoteMethodCatalog.h"

#include <QCryptographicHash>
#include <QTimer>
#include <functional>
#include <map>

namespace brenvik::appserver {

namespace {

using Values = std::vector<Variant>;
using Handler = std::function<void(const Caller&, Values&)>;

// Indexed by the TypeWord's numeric value, so the names must stay in the enum's order.
QString typeName(TypeWord type) {
    static const char* const names[] = {"none",    "text",     "int32",  "int8",
                                        "int16",   "Boolean",  "double", "date-time",
                                        "variant", "data set", "object", "JSON object"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

// Provider kinds other than text and int32 are described as variant.
QString kindName(provider::ValueKind kind) {
    switch (kind) {
    case provider::ValueKind::Text:
        return QStringLiteral("text");
    case provider::ValueKind::Int32:
        return QStringLiteral("int32");
    case provider::ValueKind::Variant:
        break;
    }
    return QStringLiteral("variant");
}

// One entry per parameter in table order, then a Result entry only for methods that have a result.
// Handlers rely on this order for their indices.
rpc::MethodSignature signatureOf(const RemoteMethod& method) {
    rpc::MethodSignature signature;
    for (const RemoteParam& p : method.params) {
        signature.params.push_back({QString::fromLatin1(p.name), directionOf(p.mode), typeName(p.type)});
    }
    if (method.result != TypeWord::None)
        signature.params.push_back(
            {QStringLiteral("Result"), dbx::ParamDirection::Result, typeName(method.result)});
    return signature;
}

rpc::MethodSignature signatureOf(const provider::Method& method) {
    rpc::MethodSignature signature;
    for (const provider::Param& p : method.params)
        signature.params.push_back({QString::fromLatin1(p.name), p.direction, kindName(p.kind)});
    // Provider methods always get a Result entry, whatever their kind.
    signature.params.push_back(
        {QStringLiteral("Result"), dbx::ParamDirection::Result, kindName(method.result)});
    return signature;
}

// What a client may call before it logs in: what the agent calls before its login.
bool openBeforeLogin(const QString& method, const Values& v) {
    static const QStringList open = {
        QStringLiteral("CheckConnection"), QStringLiteral("SetDBCustomConnection"),
        QStringLiteral("GetConnectionString"), QStringLiteral("TestDbConnection"), QStringLiteral("LogIn")};
    // Of the constants, only the texts of a refused login.
    static const QStringList refusalTexts = {QStringLiteral("err_Login_Invalid"),
                                             QStringLiteral("err_NoCorectLoginData"),
                                             QStringLiteral("err_UserIsNotActive")};
    // GetConstant is open only for the three refusal texts. A client that has not logged in can
    // read why its login failed, but no other constant.
    if (method == QLatin1String("GetConstant"))
        return refusalTexts.contains(varToStr(v[0]));
    return open.contains(method);
}

QString text(const Variant& v) {
    return varToStr(v);
}

// The caller of a call that needs a login: raises unless its client has logged in, and from then on
// the connection counts as logged in.
Caller loggedInCaller(KavrelService& s, rpc::CallContext& context, const QString& method) {
    const Caller caller = callerOf(context);
    // requireLogin raises for a caller without a login, so the flag is set only once that check
    // has passed.
    s.requireLogin(caller, method);
    context.loggedIn = true;
    return caller;
}

// Each handler fills the values by signature position. For LogIn, entries 0 to 4 are its texts,
// entries 5 and 7 are copied from locals after the call, entry 6 is handed to the service
// directly, and entry 8 takes the result.
std::map<QString, Handler> serviceHandlers(KavrelService& s) {
    std::map<QString, Handler> h;
    h[QStringLiteral("TestDbConnection")] = [&s](const Caller& c, Values& v) {
        QString error;
        // The error text is copied into its entry only after the call, because the service fills
        // it through a reference.
        v[2] = Variant(s.TestDbConnection(c, text(v[0]), error));
        v[1] = Variant(error);
    };
    h[QStringLiteral("CheckConnection")] = [&s](const Caller& c, Values& v) {
        v[0] = Variant(s.CheckConnection(c));
    };
    h[QStringLiteral("LogIn")] = [&s](const Caller& c, Values& v) {
        QString rights;
        Variant conf;
        v[8] = Variant(
            s.LogIn(c, text(v[0]), text(v[1]), text(v[2]), text(v[3]), text(v[4]), rights, v[6], conf));
        v[5] = Variant(rights);
        v[7] = conf;
    };
    h[QStringLiteral("SetDBCustomConnection")] = [&s](const Caller& c, Values& v) {
        v[2] = Variant(s.SetDBCustomConnection(c, text(v[0]), static_cast<int8_t>(v[1].toInt())));
    };
    h[QStringLiteral("GetConnectionString")] = [&s](const Caller& c, Values& v) {
        v[0] = Variant(s.GetConnectionString(c));
    };
    h[QStringLiteral("CreateDynamicProvider")] = [&s](const Caller& c, Values& v) {
        QString name = text(v[0]);
        // The name is passed by reference and written back to entry 0, so any change the service
        // makes to it reaches the client.
        v[2] = Variant(s.CreateDynamicProvider(c, name, v[1].toBool()));
        v[0] = Variant(name);
    };
    h[QStringLiteral("RequestData")] = [&s](const Caller& c, Values& v) {
        Variant descr;
        // descr is copied to entry 6 after the call; entries 3 and 5 go to the service as the
        // client's own variants.
        v[8] = Variant(s.RequestData(c, v[0].toInt(), v[1].toInt(), text(v[2]), v[3], text(v[4]), v[5], descr,
                                     v[7].toInt()));
        v[6] = descr;
    };
    h[QStringLiteral("GetConstant")] = [&s](const Caller& c, Values& v) {
        QString result;
        v[3] = Variant(s.GetConstant(c, text(v[0]), text(v[1]), result));
        v[2] = Variant(result);
    };
    h[QStringLiteral("RequestValue")] = [&s](const Caller& c, Values& v) {
        v[6] = Variant(s.RequestValue(c, v[0].toInt(), text(v[1]), text(v[2]), v[3], v[4], v[5].toBool()));
    };
    return h;
}

void registerProviderMethods(rpc::RpcServer& server, KavrelService& s) {
    namespace gr = provider::getRecords;
    namespace au = provider::applyUpdates;
    // Provider methods are registered under their command text and always require a login.
    server.registerMethod(
        provider::getRecordsMethod().commandText(), signatureOf(provider::getRecordsMethod()),
        [&s](rpc::CallContext& context, Values& v) {
            const Caller caller = loggedInCaller(s, context, provider::getRecordsMethod().commandText());
            int32_t recsOut = 0;
            // The service fills recsOut, and the packet goes back encoded as bytes in the result
            // entry.
            const DataPacket packet = s.GetRecords(caller, text(v[gr::ProviderName]), v[gr::Count].toInt(),
                                                   recsOut, v[gr::Options].toInt());
            v[gr::Result] = Variant(packet.encode());
            v[gr::RecsOut] = Variant(recsOut);
        });
    server.registerMethod(
        provider::applyUpdatesMethod().commandText(), signatureOf(provider::applyUpdatesMethod()),
        [&s](rpc::CallContext& context, Values& v) {
            const Caller caller = loggedInCaller(s, context, provider::applyUpdatesMethod().commandText());
            int32_t errorCount = 0;
            // The client's delta arrives as encoded bytes and is decoded before the service
            // applies it.
            const DataPacket delta = DataPacket::decode(v[au::Delta].toBytes());
            const auto errors = s.ApplyUpdates(caller, text(v[au::ProviderName]), delta,
                                               v[au::MaxErrors].toInt(), errorCount);
            v[au::Result] = provider::encodeApplyErrors(errors);
            v[au::ErrorCount] = Variant(errorCount);
        });
}

} // namespace

Caller callerOf(const rpc::CallContext& context) {
    bool mapped = false;
    const quint32 v4 = context.peer.toIPv4Address(&mapped);
    const QString address = mapped ? QHostAddress(v4).toString() : context.peer.toString();
    // Takes the first 32 hex digits of the key's SHA-256, so the part after the slash has a fixed
    // length whatever the key's size.
    const QByteArray key =
        QCryptographicHash::hash(context.clientKey, QCryptographicHash::Sha256).toHex().left(32);
    return Caller{context.connectionId, address + QLatin1Char('/') + QString::fromLatin1(key)};
}

void bindService(rpc::RpcServer& server, KavrelService& service) {
    const std::map<QString, Handler> handlers = serviceHandlers(service);
    for (const RemoteMethod& method : remoteMethods()) {
        const QString name = QString::fromLatin1(method.name);
        const QString fullName = kServerClassName + QLatin1Char('.') + name;
        auto it = handlers.find(name);
        // The handler map is keyed by the bare name, while the server sees the class-qualified
        // name.
        if (it == handlers.end()) {
            server.declareMethod(fullName, signatureOf(method));
            continue;
        }
        server.registerMethod(
            fullName, signatureOf(method),
            [handler = it->second, name, &service](rpc::CallContext& context, Values& values) {
                // Decided on every call, because for GetConstant the answer depends on which
                // constant is asked for.
                const bool open = openBeforeLogin(name, values);
                // For a closed method, a caller without a login raises here before the handler
                // runs.
                const Caller caller = open ? callerOf(context) : loggedInCaller(service, context, name);
                handler(caller, values);
                // A login's own call says whether it holds. Any other call of a logged-in client counts
                // as a use of its login (an agent that only checks its connection for days is still
                // there); the call may also have ended it.
                if (name == QLatin1String("LogIn"))
                    context.loggedIn = values.back().toInt() == 0;
                else if (open)
                    context.loggedIn = service.loggedIn(caller);
            });
    }
    registerProviderMethods(server, service);
    // A client that logged in on an earlier connection is known from its greeting on.
    server.setGreetingHandler(
        [&service](rpc::CallContext& context) { context.loggedIn = service.loggedIn(callerOf(context)); });
}

void bindAdmin(rpc::RpcServer& server, FaultSwitches& faults, bool enabled) {
    rpc::MethodSignature signature;
    signature.params = {{QStringLiteral("Fault"), dbx::ParamDirection::In, QStringLiteral("text")},
                        {QStringLiteral("Value"), dbx::ParamDirection::In, QStringLiteral("int32")},
                        {QStringLiteral("Result"), dbx::ParamDirection::Result, QStringLiteral("Boolean")}};
    server.registerMethod(
        QStringLiteral("Admin.SetFault"), signature,
        [&server, &faults, enabled](rpc::CallContext& context, Values& v) {
            // Both checks run on every call, so a server started without faults refuses the method
            // even from this computer.
            if (!enabled)
                throw Exception(
                    QStringLiteral("This server takes no faults: it was started without --faults"));
            bool mapped = false;
            // A loopback peer is accepted as ::1 or 127.x, and also when it is an IPv4-mapped
            // address whose IPv4 form is loopback.
            const QHostAddress v4(context.peer.toIPv4Address(&mapped));
            if (!context.peer.isLoopback() && !(mapped && v4.isLoopback()))
                throw Exception(QStringLiteral("Admin methods are accepted only from this computer"));
            // Names are matched trimmed and lowercased, so " Delay " selects delay; the message
            // for an unknown name quotes the text as sent.
            const QString fault = text(v[0]).trimmed().toLower();
            const int value = v[1].toInt();
            if (fault == QLatin1String("refuse-logins")) {
                faults.refuseLogins(value);
            } else if (fault == QLatin1String("accept-logins")) {
                faults.acceptLogins();
            } else if (fault == QLatin1String("fail-checks")) {
                faults.failConnectionChecks(value);
            } else if (fault == QLatin1String("drop-connections")) {
                // After this reply has gone out.
                QTimer::singleShot(100, &server, [&server] { server.dropAllConnections(); });
            } else if (fault == QLatin1String("refuse-connections")) {
                // Negative values count as zero here and in the delay and spoil faults below.
                server.refuseConnectionsFor(std::max(value, 0));
            } else if (fault == QLatin1String("delay")) {
                // From the reply after this one, so that the switch itself is answered at once.
                QTimer::singleShot(0, &server,
                                   [&server, value] { server.setReplyDelay(std::max(value, 0)); });
            } else if (fault == QLatin1String("corrupt") || fault == QLatin1String("truncate") ||
                       fault == QLatin1String("oversize")) {
                // corrupt maps to Malformed, truncate to Truncated and oversize to Oversize; value
                // is how many replies to spoil.
                const rpc::ReplyFault kind = fault == QLatin1String("truncate") ? rpc::ReplyFault::Truncated
                                             : fault == QLatin1String("oversize")
                                                 ? rpc::ReplyFault::Oversize
                                                 : rpc::ReplyFault::Malformed;
                // From the reply after this one.
                QTimer::singleShot(0, &server, [&server, kind, value] {
                    server.spoilNextReplies(kind, std::max(value, 0));
                });
            } else if (fault == QLatin1String("clear")) {
                // clear acts at once rather than on a timer, so it already covers this reply.
                faults.clear();
                server.setReplyDelay(0);
                server.spoilNextReplies(rpc::ReplyFault::Malformed, 0);
            } else {
                throw Exception(QStringLiteral("Unknown fault \"%1\"").arg(text(v[0])));
            }
            // Every recognised fault answers True; unknown names raise instead.
            v[2] = Variant(true);
        });
}

} // namespace brenvik::appserver
