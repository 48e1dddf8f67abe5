#pragma once

#include <QString>

namespace brenvik {

// Where the autostart entry of ExePath lives: $XDG_CONFIG_HOME/autostart/<file name>.desktop
// ($HOME/.config when XDG_CONFIG_HOME is unset or not absolute). Empty when there is no home.
QString AutoStartEntryPath(const QString& ExePath);

// Registers (Enable) or unregisters the program to start at login through its XDG autostart
// entry, whose Exec runs ExePath. Without a usable configuration folder nothing happens; an entry
// that cannot be written raises Exception("Failed to set data for '<file name>'"); a failed or
// needless removal is ignored.
void SetAutoStart(const QString& ExePath, bool Enable);

} // namespace brenvik
