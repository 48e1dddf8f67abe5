#include "platform/sysinfo/AutoStart.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace brenvik {

namespace {

QString ConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

// Escapes of a desktop-entry string value.
QString EscapeString(const QString& value) {
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The path as one Exec argument: quoted only when it holds a reserved character, so that a path
// with blanks still runs as one program; "%" doubled as field codes require.
QString ExecArgument(const QString& path) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (QChar c : path)
        quote = quote || reserved.contains(c);
    QString arg;
    for (QChar c : path) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            arg += QLatin1Char('\\');
        arg += c;
        if (c == u'%')
            arg += c;
    }
    return EscapeString(quote ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
}

} // namespace

QString AutoStartEntryPath(const QString& ExePath) {
    const QString config = ConfigHome();
    if (config.isEmpty())
        return QString();
    return config + QStringLiteral("/autostart/") + QFileInfo(ExePath).fileName() +
           QStringLiteral(".desktop");
}

void SetAutoStart(const QString& ExePath, bool Enable) {
    const QString entry = AutoStartEntryPath(ExePath);
    if (entry.isEmpty())
        return;
    if (!Enable) {
        QFile::remove(entry);
        return;
    }
    // The autostart folder is often absent on a fresh account; it is ours to create.
    if (!QDir().mkpath(QFileInfo(entry).absolutePath()))
        return;
    const QString name = QFileInfo(ExePath).fileName();
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + EscapeString(name) +
                         QStringLiteral("\nExec=") + ExecArgument(ExePath) + QLatin1Char('\n');
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Failed to set data for '%1'").arg(name));
}

} // namespace brenvik
