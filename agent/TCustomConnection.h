#pragma once

#include <QString>

namespace brenvik {

// The agent's own database connection settings ([Server] with CustomConnection = 1), sent to the
// server after connecting.
class TCustomConnection {
public:
    QString DataSource; // database server instance
    QString Security;   // "Windows Authentication" or anything else for SQL Server authentication
    QString DBName;
    QString DBUser;
    QString DBPass; // in clear

    // "Data Source=...;Initial Catalog=...;" then the authentication part. Values are not quoted.
    QString ConnectionString() const;
};

} // namespace brenvik
