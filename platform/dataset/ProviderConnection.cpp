/*
 * Carries a client data set's two provider calls over a DBX connection. AS_GetRecords and
 * AS_ApplyUpdates pack their arguments into a vector of Variants, in the ordinal order of the
 * shared method declaration. call writes that vector into a server-method command, executes it and
 * copies the var and out values back into the same vector, from which the public methods fill
 * their reference parameters. Each method's command is created and prepared on first use and kept
 * in its own slot. setConnection empties both slots, so the next call prepares against the new
 * connection.
 */
#include "platform/dataset/ProviderConnection.h"

#include "platform/core/Exception.h"

namespace brenvik {

ProviderConnection::ProviderConnection(dbx::DbxConnection* connection) : m_connection(connection) {}

ProviderConnection::~ProviderConnection() = default;

void ProviderConnection::setConnection(dbx::DbxConnection* connection) {
    // Both slots are emptied before the pointer changes, so the next call of each method prepares
    // a fresh command on the new connection instead of reusing one made on the old one.
    m_getRecords.reset();
    m_applyUpdates.reset();
    m_connection = connection;
}

// Returns the cached command, or builds one whose declared directions list every parameter in
// ordinal order followed by one Result entry. The slot is assigned only after Prepare succeeds, so
// a raise from CreateCommand or Prepare leaves it empty and the next call tries again.
dbx::DbxCommand& ProviderConnection::prepared(std::unique_ptr<dbx::DbxCommand>& slot,
                                              const provider::Method& method) {
    if (slot)
        return *slot;
    if (m_connection == nullptr)
        throw InvalidOperation(QStringLiteral("%1: no connection to the server").arg(method.commandText()));
    std::unique_ptr<dbx::DbxCommand> command = m_connection->CreateCommand();
    command->setCommandType(dbx::kServerMethodCommandType);
    command->setText(method.commandText());
    std::vector<dbx::ParamDirection> declared;
    for (const provider::Param& p : method.params)
        declared.push_back(p.direction);
    // The result entry comes after the last parameter, matching resultOrdinal: AS_GetRecords
    // declares 7 parameters plus 1 result, 8 entries in all.
    declared.push_back(dbx::ParamDirection::Result);
    command->setDeclaredParameters(std::move(declared));
    command->Prepare();
    slot = std::move(command);
    return *slot;
}

// Writes the sent values in ordinal order with the accessor of their kind, executes, reads every var
// and out value back into values and returns the result.
Variant ProviderConnection::call(std::unique_ptr<dbx::DbxCommand>& slot, const provider::Method& method,
                                 std::vector<Variant>& values) {
    using dbx::ParamDirection;
    using provider::ValueKind;
    dbx::DbxCommand& c = prepared(slot, method);
    // Only In and InOut values are written; Out ordinals are skipped, since their entries in
    // values only hold a place until the answer comes.
    for (int k = 0; k < static_cast<int>(method.params.size()); ++k) {
        const provider::Param& p = method.params[static_cast<size_t>(k)];
        if (p.direction == ParamDirection::Out)
            continue;
        const Variant& v = values[static_cast<size_t>(k)];
        switch (p.kind) {
        case ValueKind::Text:
            c.parameter(k).SetWideString(v.toString());
            break;
        case ValueKind::Int32:
            c.parameter(k).SetInt32(v.toInt());
            break;
        case ValueKind::Variant:
            c.parameter(k).SetAsVariant(v);
            break;
        }
    }
    // The var, out and result values are read only after ExecuteUpdate returns; a raise here
    // leaves values as the caller passed them.
    c.ExecuteUpdate();
    auto read = [&c](int k, ValueKind kind) {
        switch (kind) {
        case ValueKind::Text:
            return Variant(c.parameter(k).GetWideString());
        case ValueKind::Int32:
            return Variant(c.parameter(k).GetInt32());
        case ValueKind::Variant:
            break;
        }
        return c.parameter(k).GetAsVariant();
    };
    // InOut and Out entries are overwritten with the server's values, while In entries keep what
    // the caller passed.
    for (int k = 0; k < static_cast<int>(method.params.size()); ++k) {
        const provider::Param& p = method.params[static_cast<size_t>(k)];
        if (p.direction != ParamDirection::In)
            values[static_cast<size_t>(k)] = read(k, p.kind);
    }
    // The result is read one past the last parameter: ordinal 7 for AS_GetRecords and 5 for
    // AS_ApplyUpdates.
    return read(method.resultOrdinal(), method.result);
}

Variant ProviderConnection::AS_GetRecords(const QString& providerName, int32_t count, int32_t& recsOut,
                                          int32_t options, const QString& commandText, Variant& params,
                                          Variant& ownerData) {
    using namespace provider::getRecords;
    // Built in getRecords::Ordinal order; the empty Variant at RecsOut only fills the out
    // parameter's place.
    std::vector<Variant> values{Variant(providerName), Variant(count), Variant(), Variant(options),
                                Variant(commandText),  params,         ownerData};
    Variant result = call(m_getRecords, provider::getRecordsMethod(), values);
    // After call, the vector holds the server's values at the out and var ordinals; they are moved
    // out rather than copied.
    recsOut = values[RecsOut].toInt();
    params = std::move(values[Params]);
    ownerData = std::move(values[OwnerData]);
    return result;
}

Variant ProviderConnection::AS_ApplyUpdates(const QString& providerName, const Variant& delta,
                                            int32_t maxErrors, int32_t& errorCount, Variant& ownerData) {
    using namespace provider::applyUpdates;
    // Built in applyUpdates::Ordinal order, with an empty Variant holding the place of the
    // ErrorCount out value.
    std::vector<Variant> values{Variant(providerName), delta, Variant(maxErrors), Variant(), ownerData};
    Variant result = call(m_applyUpdates, provider::applyUpdatesMethod(), values);
    errorCount = values[ErrorCount].toInt();
    ownerData = std::move(values[OwnerData]);
    return result;
}

} // namespace brenvik
