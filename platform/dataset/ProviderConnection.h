#pragma once

#include "platform/dataset/AppServer.h"
#include "platform/dataset/ProviderMethods.h"
#include "platform/dbx/DbxCommand.h"

#include <memory>
#include <vector>

namespace brenvik {

// The application-server interface of the server class "TrdmKavrel" over a DBX connection: each
// call is a server-method command, created and prepared once and executed for every call after.
// Whoever reconnects hands the new connection to setConnection, which drops the prepared commands.
class ProviderConnection : public AppServer {
public:
    explicit ProviderConnection(dbx::DbxConnection* connection = nullptr);
    ~ProviderConnection() override;

    void setConnection(dbx::DbxConnection* connection);
    dbx::DbxConnection* connection() const { return m_connection; }

    // Raise brenvik::Exception when there is no connection, the server declares the method with
    // other parameters, or the call fails.
    Variant AS_GetRecords(const QString& providerName, int32_t count, int32_t& recsOut, int32_t options,
                          const QString& commandText, Variant& params, Variant& ownerData) override;
    Variant AS_ApplyUpdates(const QString& providerName, const Variant& delta, int32_t maxErrors,
                            int32_t& errorCount, Variant& ownerData) override;

private:
    dbx::DbxCommand& prepared(std::unique_ptr<dbx::DbxCommand>& slot, const provider::Method& method);
    Variant call(std::unique_ptr<dbx::DbxCommand>& slot, const provider::Method& method,
                 std::vector<Variant>& values);

    dbx::DbxConnection* m_connection;
    std::unique_ptr<dbx::DbxCommand> m_getRecords;
    std::unique_ptr<dbx::DbxCommand> m_applyUpdates;
};

} // namespace brenvik
