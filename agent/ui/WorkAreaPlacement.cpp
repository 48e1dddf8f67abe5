#include "agent/ui/WorkAreaPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace brenvik::ui {

namespace {

// The frame that the window manager puts around a window: the window's own once it is known,
// before that the frame of another shown window, which the same window manager drew.
QMargins frameOf(const QWidget* window) {
    const auto margins = [](const QWidget* w) {
        const QRect frame = w->frameGeometry(), inner = w->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    };
    if (const QMargins own = margins(window); !own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible())
            if (const QMargins theirs = margins(other); !theirs.isNull())
                return theirs;
    return {};
}

class Placer : public QObject {
public:
    Placer(QWidget* window, Placement placement) : QObject(window), m_window(window), m_placement(placement) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            if (QWindow* handle = m_window->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
            m_waitingForFrame = true;
            place();
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_waitingForFrame &&
                   m_handle->isExposed()) {
            // Mapped: the window manager's frame is known now.
            m_waitingForFrame = false;
            place();
            m_placed = true;
        }
        return false;
    }

private:
    void place() {
        const QMargins frame = frameOf(m_window);
        QRect rect(m_window->pos(), m_window->size().grownBy(frame));
        if (!m_placed) {
            const QRect target = this->target();
            rect.moveCenter(target.center());
            if (m_placement == Placement::BottomRight) // the work area's size, not its position
                rect.moveBottomRight(QPoint(target.width() - 1, target.height() - 1));
        }
        QScreen* screen = QGuiApplication::screenAt(rect.center());
        if (!screen)
            screen = m_window->screen();
        if (screen)
            rect = MovedInside(rect, screen->availableGeometry());
        m_window->move(rect.topLeft());
    }

    QRect target() const {
        const QScreen* screen = m_window->screen();
        switch (m_placement) {
        case Placement::CentreOnOwner:
            if (const QWidget* owner = m_window->parentWidget())
                return owner->window()->frameGeometry();
            [[fallthrough]];
        case Placement::CentreOnDesktop:
            return screen ? screen->geometry() : QRect();
        case Placement::BottomRight:
            return screen ? screen->availableGeometry() : QRect();
        }
        return {};
    }

    QPointer<QWidget> m_window;
    Placement m_placement;
    QPointer<QWindow> m_handle;
    // Shown, not yet mapped with its frame.
    bool m_waitingForFrame = false;
    // Placed as asked once: later shows keep the window where it was.
    bool m_placed = false;
};

} // namespace

QRect MovedInside(QRect rect, const QRect& area) {
    if (area.isEmpty())
        return rect;
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() - rect.width() + 1)));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() - rect.height() + 1)));
    return rect;
}

void PlaceInWorkArea(QWidget* window, Placement placement) {
    new Placer(window, placement);
}

} // namespace brenvik::ui
