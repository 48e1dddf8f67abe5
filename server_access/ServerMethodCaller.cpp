/*
 * Runs remote server methods as prepared commands, steered by the method catalogue. run resolves a
 * name to its catalogue index, checks the typed arguments against that entry and empties out texts
 * and variants. It then writes in and var values with send, executes once, and reads var, out and
 * result values back with receive. Commands are created lazily by commandFor and cached per caller
 * in a vector indexed like the catalogue.
 */
#include "server_access/ServerMethodCaller.h"

#include "platform/core/Exception.h"
#include "server_access/ObjectJsonMarshaller.h"

#include <unordered_map>

namespace brenvik {

namespace {

// Builds the name index once, on first use, from the catalogue. If two methods share a name,
// emplace keeps the first index, so the later one is never reached. An unknown name raises
// InvalidOperation before any command exists.
std::size_t methodIndex(std::string_view name) {
    static const std::unordered_map<std::string_view, std::size_t> byName = [] {
        std::unordered_map<std::string_view, std::size_t> index;
        const auto& methods = remoteMethods();
        for (std::size_t i = 0; i < methods.size(); ++i)
            index.emplace(methods[i].name, i);
        return index;
    }();
    const auto it = byName.find(name);
    if (it == byName.end())
        throw InvalidOperation(QStringLiteral("Unknown remote method %1").arg(QLatin1StringView(name)));
    return it->second;
}

[[noreturn]] void mismatch(const RemoteMethod& method, const QString& what) {
    throw InvalidOperation(QStringLiteral("Remote method %1: %2 does not match its declaration")
                               .arg(QLatin1StringView(method.name), what));
}

// A typed method that disagrees with the catalogue would put wrong values on the wire; refuse it.
void checkSignature(const RemoteMethod& method, std::span<const RemoteArgument> arguments,
                    const RemoteArgument* result) {
    if (arguments.size() != method.params.size())
        mismatch(method, QStringLiteral("the number of arguments"));
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const RemoteParam& param = method.params[k];
        // Each position must carry the declared kind. A var or out parameter must also be given a
        // variable, because receive writes into it. For example, a var parameter at index 2 given
        // a plain value fails as argument 2.
        if (arguments[k].type != param.type || (param.mode != ParamMode::In && !arguments[k].variable))
            mismatch(method, QStringLiteral("argument %1 (%2)").arg(k).arg(QLatin1StringView(param.name)));
    }
    // A call without a result slot counts as None. So a void call matches only an entry with no
    // result, and a typed result must match exactly.
    if ((result ? result->type : TypeWord::None) != method.result)
        mismatch(method, QStringLiteral("the result"));
}

// The parameter list the server must report for the method, the result last.
std::vector<dbx::ParamDirection> declaredDirections(const RemoteMethod& method) {
    std::vector<dbx::ParamDirection> directions;
    for (const RemoteParam& p : method.params)
        directions.push_back(directionOf(p.mode));
    // For two parameters and a result this yields three entries, and run reads the result from
    // ordinal 2, which is the size of the argument list.
    if (method.result != TypeWord::None)
        directions.push_back(dbx::ParamDirection::Result);
    return directions;
}

void emptyOutValues(const RemoteMethod& method, std::span<const RemoteArgument> arguments) {
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (method.params[k].mode != ParamMode::Out)
            continue;
        // Only text and Variant out values are reset. Out numbers, dates and JSON keep the
        // caller's value until receive overwrites them after execution.
        if (arguments[k].type == TypeWord::Text)
            arguments[k].asVariable<QString>().clear();
        else if (arguments[k].type == TypeWord::Variant)
            arguments[k].asVariable<Variant>() = Variant();
    }
}

QJsonObject readJsonObject(const dbx::DbxValue& slot) {
    const QJsonValue json = slot.GetJSONValue();
    // A JSON null becomes an empty object rather than an error.
    if (json.isNull())
        return {};
    if (!json.isObject())
        throw VariantError(QStringLiteral("The server's answer is not a JSON object"));
    return json.toObject();
}

void receive(const dbx::DbxValue& slot, const RemoteArgument& target) {
    switch (target.type) {
    case TypeWord::Text:
        target.asVariable<QString>() = slot.GetWideString();
        return;
    case TypeWord::Int32:
        target.asVariable<int32_t>() = slot.GetInt32();
        return;
    case TypeWord::Boolean:
        target.asVariable<bool>() = slot.GetBoolean();
        return;
    case TypeWord::Double:
        target.asVariable<double>() = slot.GetDouble();
        return;
    case TypeWord::DateTime:
        target.asVariable<QDateTime>() = slot.GetAsDateTime();
        return;
    case TypeWord::Variant:
        target.asVariable<Variant>() = slot.GetAsVariant();
        return;
    case TypeWord::JsonObject:
        target.asVariable<QJsonObject>() = readJsonObject(slot);
        return;
    case TypeWord::None:
    case TypeWord::Int8:
    case TypeWord::Int16:
    case TypeWord::DataSet:
    case TypeWord::Object:
        break;
    }
    // This is reached only after ExecuteUpdate, so the server has already run the method when a
    // var, out or result value of these kinds is refused.
    throw InvalidOperation(QStringLiteral("This kind of value is never read back from the server"));
}

} // namespace

ServerMethodCaller::ServerMethodCaller(dbx::DbxConnection* connection, bool instanceOwner)
    : m_connection(connection), m_instanceOwner(instanceOwner), m_commands(remoteMethods().size()) {
    if (!connection)
        throw InvalidOperation(
            QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."));
}

ServerMethodCaller::~ServerMethodCaller() {
    // In declaration order; methods never called hold no command.
    for (auto& command : m_commands)
        command.reset();
}

void ServerMethodCaller::run(std::string_view name, std::span<const RemoteArgument> arguments,
                             const RemoteArgument* result) {
    const std::size_t index = methodIndex(name);
    const RemoteMethod& method = remoteMethods()[index];
    checkSignature(method, arguments, result);
    emptyOutValues(method, arguments);

    dbx::DbxCommand& command = commandFor(index);
    // All values are written before the single execution, and nothing is read until it finishes.
    // Out parameters are not written at all.
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (method.params[k].mode != ParamMode::Out)
            send(command.parameter(static_cast<int>(k)), arguments[k]);
    }
    command.ExecuteUpdate();
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (method.params[k].mode != ParamMode::In)
            receive(command.parameter(static_cast<int>(k)), arguments[k]);
    }
    // The result slot follows the last parameter, matching the Result entry that
    // declaredDirections appended.
    if (result)
        receive(command.parameter(static_cast<int>(arguments.size())), *result);
}

// Stored before it is named and prepared: a command whose preparation failed stays in its slot and
// later calls use it as it is, without preparing it again.
dbx::DbxCommand& ServerMethodCaller::commandFor(std::size_t index) {
    std::unique_ptr<dbx::DbxCommand>& slot = m_commands[index];
    if (!slot) {
        // If CreateCommand itself throws, the slot stays empty and the next call tries again.
        slot = m_connection->CreateCommand();
        if (!slot)
            throw InvalidOperation(QStringLiteral("The connection gave no command"));
        slot->setCommandType(dbx::kServerMethodCommandType);
        slot->setText(kServerClassName + u'.' + QLatin1StringView(remoteMethods()[index].name));
        slot->setDeclaredParameters(declaredDirections(remoteMethods()[index]));
        slot->Prepare();
    }
    return *slot;
}

void ServerMethodCaller::send(dbx::DbxValue& slot, const RemoteArgument& argument) const {
    switch (argument.type) {
    case TypeWord::Text:
        slot.SetWideString(argument.as<QString>());
        return;
    case TypeWord::Int32:
        slot.SetInt32(argument.as<int32_t>());
        return;
    case TypeWord::Int8:
        slot.SetInt8(argument.as<int8_t>());
        return;
    case TypeWord::Int16:
        slot.SetInt16(argument.as<int16_t>());
        return;
    case TypeWord::Boolean:
        slot.SetBoolean(argument.as<bool>());
        return;
    case TypeWord::Double:
        slot.SetDouble(argument.as<double>());
        return;
    case TypeWord::DateTime:
        slot.SetAsDateTime(argument.as<QDateTime>());
        return;
    case TypeWord::Variant:
        slot.SetAsVariant(argument.as<Variant>());
        return;
    case TypeWord::DataSet: {
        RemoteDataSet* dataSet = argument.as<RemoteDataSet*>();
        if (!dataSet) {
            slot.SetNull();
            return;
        }
        // With ownership, the data set is deleted on leaving this case: after its packet is
        // stored, or when producing the packet throws. Without ownership, owned is empty and
        // nothing is freed.
        const std::unique_ptr<RemoteDataSet> owned(m_instanceOwner ? dataSet : nullptr);
        slot.SetDBXReader(dataSet->dataPacket());
        return;
    }
    case TypeWord::Object: {
        QObject* object = argument.as<QObject*>();
        if (!object) {
            slot.SetNull();
            return;
        }
        // A taken-over object is freed once sent, and also when it cannot be converted.
        const std::unique_ptr<QObject> owned(m_instanceOwner ? object : nullptr);
        // The marshaller lives only for this conversion.
        const ObjectJsonMarshaller marshaller;
        slot.SetJSONValue(marshaller.Marshal(*object));
        return;
    }
    case TypeWord::None:
    case TypeWord::JsonObject:
        break;
    }
    // JsonObject values only come back from the server, through readJsonObject; None has no value
    // to send.
    throw InvalidOperation(QStringLiteral("This kind of value is never sent to the server"));
}

} // namespace brenvik
