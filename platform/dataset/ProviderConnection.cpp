#include "platform/dataset/ProviderConnection.h"

#include "platform/core/Exception.h"

namespace brenvik {

ProviderConnection::ProviderConnection(dbx::DbxConnection* connection) : m_connection(connection) {}

ProviderConnection::~ProviderConnection() = default;

void ProviderConnection::setConnection(dbx::DbxConnection* connection) {
    m_getRecords.reset();
    m_applyUpdates.reset();
    m_connection = connection;
}

dbx::DbxCommand& ProviderConnection::prepared(std::unique_ptr<dbx::DbxCommand>& slot,
                                              const provider::Method& method) {
    if (slot)
        return *slot;
    if (m_connection == nullptr)
        throw InvalidOperation(QStringLiteral("%1: no connection to the server").arg(method.commandText()));
    std::unique_ptr<dbx::DbxCommand> command = m_connection->CreateCommand();
    command->setCommandType(dbx::kServerMethodCommandType);
    command->setText(method.commandText());
    command->Prepare();
    const int expected = static_cast<int>(method.params.size()) + 1;
    if (command->parameterCount() != expected)
        throw Exception(QStringLiteral("The server declares %1 with %2 parameters; %3 expected")
                            .arg(method.commandText())
                            .arg(command->parameterCount() - 1)
                            .arg(expected - 1));
    slot = std::move(command);
    return *slot;
}

Variant ProviderConnection::AS_GetRecords(const QString& providerName, int32_t count, int32_t& recsOut,
                                          int32_t options, const QString& commandText, Variant& params,
                                          Variant& ownerData) {
    using namespace provider::getRecords;
    dbx::DbxCommand& c = prepared(m_getRecords, provider::getRecordsMethod());
    c.parameter(ProviderName).SetWideString(providerName);
    c.parameter(Count).SetInt32(count);
    c.parameter(Options).SetInt32(options);
    c.parameter(CommandText).SetWideString(commandText);
    c.parameter(Params).SetAsVariant(params);
    c.parameter(OwnerData).SetAsVariant(ownerData);
    c.ExecuteUpdate();
    recsOut = c.parameter(RecsOut).GetInt32();
    params = c.parameter(Params).GetAsVariant();
    ownerData = c.parameter(OwnerData).GetAsVariant();
    return c.parameter(Result).GetAsVariant();
}

Variant ProviderConnection::AS_ApplyUpdates(const QString& providerName, const Variant& delta,
                                            int32_t maxErrors, int32_t& errorCount, Variant& ownerData) {
    using namespace provider::applyUpdates;
    dbx::DbxCommand& c = prepared(m_applyUpdates, provider::applyUpdatesMethod());
    c.parameter(ProviderName).SetWideString(providerName);
    c.parameter(Delta).SetAsVariant(delta);
    c.parameter(MaxErrors).SetInt32(maxErrors);
    c.parameter(OwnerData).SetAsVariant(ownerData);
    c.ExecuteUpdate();
    errorCount = c.parameter(ErrorCount).GetInt32();
    ownerData = c.parameter(OwnerData).GetAsVariant();
    return c.parameter(Result).GetAsVariant();
}

} // namespace brenvik
