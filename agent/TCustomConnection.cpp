/*
 * Builds the connection string from the stored settings: integrated security for Windows
 * Authentication, otherwise the user and password in plain text.
 */
#include "agent/TCustomConnection.h"

namespace brenvik {

QString TCustomConnection::ConnectionString() const {
    QString s = "Data Source=" + DataSource + ";" + "Initial Catalog=" + DBName + ";";
    if (Security == QLatin1String("Windows Authentication"))
        s += "Integrated Security=SSPI;Persist Security Info = False;";
    else
        s += "User Id=" + DBUser + ";" + "Password=" + DBPass + ";" + "Persist Security Info = True;";
    return s;
}

} // namespace brenvik
