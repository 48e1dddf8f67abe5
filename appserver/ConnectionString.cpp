#include "appserver/ConnectionString.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>

namespace brenvik::appserver::ConnectionString {

namespace {

// A named pipe or a device would block or never end: only a regular file is a database.
QString checkedFile(const QFileInfo& file, const QString& catalog) {
    if (!file.isFile())
        throw Exception(QStringLiteral("\"%1\" is not a database file").arg(catalog));
    return file.absoluteFilePath();
}

} // namespace

QString value(const QString& connectionString, const QString& name) {
    for (const QString& pair : connectionString.split(QLatin1Char(';'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (pair.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return pair.mid(eq + 1).trimmed();
    }
    return {};
}

QString databaseFile(const QString& connectionString, const QString& dataFolder) {
    const QString catalog = value(connectionString, QStringLiteral("Initial Catalog"));
    if (catalog.isEmpty())
        throw Exception(QStringLiteral("The connection string names no Initial Catalog"));
    if (catalog.contains(QLatin1Char('/')) || catalog.contains(QLatin1Char('\\')) ||
        catalog.startsWith(QLatin1Char('.')))
        throw Exception(QStringLiteral("The catalog \"%1\" is not a plain database name").arg(catalog));
    const QDir folder(dataFolder);
    for (const QString& candidate : {catalog, catalog + QStringLiteral(".db")}) {
        const QFileInfo file(folder.filePath(candidate));
        if (file.isSymLink()) {
            // A link within the folder names the file it leads to; one that leads elsewhere, or
            // nowhere, would hand a client any file of this computer.
            const QFileInfo target(file.canonicalFilePath());
            if (file.canonicalFilePath().isEmpty() || target.dir().canonicalPath() != folder.canonicalPath())
                throw Exception(
                    QStringLiteral("The database \"%1\" leads out of the server's data folder").arg(catalog));
            return checkedFile(target, catalog);
        }
        if (file.exists() && !file.isDir())
            return checkedFile(file, catalog);
    }
    throw Exception(QStringLiteral("There is no database \"%1\" on this server").arg(catalog));
}

QString forDatabase(const QString& databaseFile) {
    return QStringLiteral("Data Source=%1;Initial Catalog=%2;")
        .arg(QHostInfo::localHostName(), QFileInfo(databaseFile).fileName());
}

} // namespace brenvik::appserver::ConnectionString
