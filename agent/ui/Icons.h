#pragma once

#include <QIcon>
#include <QPixmap>

namespace brenvik::ui {

// The program's pictures, drawn here so that they stay sharp at any size. The menu pictures
// keep the image-list indexes the menus use.
enum class MenuImage { Exit = 1, Print = 2, Refresh = 3, Automatic = 4, Settings = 5, Show = 7, Hide = 8 };

QIcon MenuIcon(MenuImage image);
// The tray icon and window icon: a printer.
QIcon AppIcon();
// The program's icon as one picture, for the desktop launcher.
QPixmap AppPicture(int size);
// The server picture of the server connection dialog.
QPixmap ServerPicture(int size);
// The picture of the reconnect dialog.
QPixmap ReconnectPicture(int size);

} // namespace brenvik::ui
