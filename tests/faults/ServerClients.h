/*
 * Gives tests of the reference server process two kinds of client: argument lists for raw calls
 * (the demo login and a lookup of the queue's print form) and AgentClient, which drives the
 * agent's own connection and proxy. AgentClient opens the connection and builds its proxy lazily
 * in methods(), and drops the proxy whenever the connection reports a disconnect, so the next call
 * reopens and gets a fresh proxy.
 */
#pragma once

// Clients of the reference server for tests against its process: the agent's own client layers and the
// calls the agent makes before and at its login.
#include "ServerChild.h"
#include "foundations/MD5Hex.h"
#include "platform/dbx/SqlConnection.h"
#include "platform/wire/Greeting.h"
#include "server_access/uServerMethods.h"

#include <memory>
#include <vector>

namespace brenvik::test {

// Two distinct keys of the wire's key size, so a test can appear as the agent or as another
// client.
inline const QByteArray kAgentKey(wire::kClientKeySize, 'a');
inline const QByteArray kOtherKey(wire::kClientKeySize, 'o');

inline std::vector<Variant> demoLogin() {
    return {Variant("demo"), Variant(MD5Hex("demo")), Variant("1"), Variant("1"), Variant("BUL"), Variant()};
}

inline std::vector<Variant> formLookup() {
    return {Variant(int32_t(0)),
            Variant("S_WMSOptions"),
            Variant("PrintingTailForm_Id"),
            Variant::arrayOf({Variant::arrayOf({Variant("Id"), Variant("="), Variant("1"), Variant("")})}),
            Variant(),
            Variant(false)};
}

// The agent's own client layers: a connection and its proxy.
struct AgentClient {
    explicit AgentClient(quint16 port) {
        aimAtServer(connection, port);
        // Counting each lost connection in losses lets tests check that the server never closed
        // this client.
        connection.setAfterDisconnect([this] {
            proxy.reset();
            ++losses;
        });
    }
    TrdmKavrelClient& methods() {
        if (!connection.Connected())
            connection.Open();
        if (!proxy)
            proxy = std::make_unique<TrdmKavrelClient>(connection.DBXConnection(), false);
        return *proxy;
    }
    int32_t logIn() {
        QString rights;
        Variant extra, settings;
        return methods().LogIn("demo", MD5Hex("demo"), "1", "1", "BUL", rights, extra, settings);
    }
    int queueForm() {
        Variant value;
        const auto lookup = formLookup();
        // Only the filter of formLookup is passed; the other arguments are given here directly.
        methods().RequestValue(0, "S_WMSOptions", "PrintingTailForm_Id", lookup[3], value, false);
        return value.toInt();
    }
    // The proxy is dropped first so that methods() builds a new one over the reopened connection.
    void reconnect() {
        proxy.reset();
        connection.Close();
        connection.Open();
    }

    dbx::SqlConnection connection;
    std::unique_ptr<TrdmKavrelClient> proxy;
    int losses = 0;
};

} // namespace brenvik::test
