#pragma once

namespace brenvik::appserver {

class AppDatabase;

// Creates the server's tables in an empty database.
void createSchema(AppDatabase& db);
// Whether the database holds the server's tables.
bool hasSchema(AppDatabase& db);

// The table of the print queue.
inline constexpr const char* kQueueTable = "PrintingTail";
// The table of user accounts; never readable through the data methods.
inline constexpr const char* kUsersTable = "Users";
// The logins of clients (ClientSessions); never readable through the data methods either.
inline constexpr const char* kClientLoginsTable = "ClientLogins";

} // namespace brenvik::appserver
