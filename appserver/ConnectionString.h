#pragma once

#include <QString>

namespace brenvik::appserver {

// Database connection strings as clients send them: "Name=Value" pairs separated by ";", names compared
// without case and with the blanks around them ignored. This server reads one pair: "Initial Catalog"
// names a database file in the server's data folder (the folder of its --db file), as a plain file
// name; ".db" is appended when the name as given does not exist. Every other pair ("Data Source",
// credentials, ...) is accepted and not used.
namespace ConnectionString {

// The value of the first pair of that name, trimmed; empty when absent.
QString value(const QString& connectionString, const QString& name);

// The database file a connection string names, never a symbolic link: a link in the folder gives the
// file it leads to. Raises brenvik::Exception with a clear text when the string names no catalog, a name
// with a path in it, a file that does not exist or is no regular file, or a link that leads out of the
// folder. The file can change after this check: AppDatabase refuses what it then finds.
QString databaseFile(const QString& connectionString, const QString& dataFolder);

// The string that names this database file again.
QString forDatabase(const QString& databaseFile);

} // namespace ConnectionString

} // namespace brenvik::appserver
