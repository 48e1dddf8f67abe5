#pragma once

#include "platform/dbx/DbxCommand.h"
#include "server_access/RemoteArgument.h"
#include "server_access/RemoteMethodCatalog.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace brenvik {

// The one call shape of every remote method of "TrdmKavrel", driven by the method's entry in the
// catalogue: one command per method, created on the first call and prepared once; out texts and
// variants emptied at entry; in and var parameters written in ordinal order; one execution; var and
// out parameters read back in ordinal order; the result read last from the ordinal after them.
// Nothing is caught: every failure reaches the caller as it comes.
class ServerMethodCaller {
public:
    // Raises InvalidOperation when connection is nullptr. With instanceOwner, objects and data sets
    // handed in as parameters are taken over and freed once sent.
    ServerMethodCaller(dbx::DbxConnection* connection, bool instanceOwner);
    ~ServerMethodCaller();
    ServerMethodCaller(const ServerMethodCaller&) = delete;
    ServerMethodCaller& operator=(const ServerMethodCaller&) = delete;

    // Runs the named method with the caller's values and variables, in declaration order. R and the
    // argument types must match the catalogue entry (a mismatch raises InvalidOperation).
    template <class R, class... A> R call(std::string_view method, A&... args) {
        const std::array<RemoteArgument, sizeof...(A)> arguments{argumentOf(args)...};
        if constexpr (std::is_void_v<R>) {
            run(method, arguments, nullptr);
        } else {
            R result{};
            const RemoteArgument resultArgument = argumentOf(result);
            run(method, arguments, &resultArgument);
            return result;
        }
    }

    bool instanceOwner() const { return m_instanceOwner; }

private:
    void run(std::string_view method, std::span<const RemoteArgument> arguments,
             const RemoteArgument* result);
    dbx::DbxCommand& commandFor(std::size_t index);
    void send(dbx::DbxValue& slot, const RemoteArgument& argument) const;

    dbx::DbxConnection* m_connection;
    bool m_instanceOwner;
    // Indexed like remoteMethods(); empty until the method is first called.
    std::vector<std::unique_ptr<dbx::DbxCommand>> m_commands;
};

} // namespace brenvik
