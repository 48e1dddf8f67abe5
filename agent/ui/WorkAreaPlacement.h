#pragma once

#include <QPointer>
#include <QRect>

class QWidget;

namespace brenvik::ui {

// Where a window first shows: centred on its screen, centred on its owner's window, or in the
// bottom right corner of the work area.
enum class Placement { CentreOnDesktop, CentreOnOwner, BottomRight };

// Places the window as asked each time it is first shown, then moves it, frame included, inside
// the work area of the screen that it opens on (the screen less the desktop's panels). The window
// manager's frame is known only once the window shows, so the window is placed again when it is.
// A window shown again after a hide keeps where it was, moved back inside the work area.
// A window for the bottom right corner goes there at once too, for the dialogs centred on it.
void PlaceInWorkArea(QWidget* window, Placement placement);

// The rectangle of the given size placed inside the area: moved in from any edge it crosses, its
// top left corner kept inside when it is larger than the area.
QRect MovedInside(QRect rect, const QRect& area);

} // namespace brenvik::ui
