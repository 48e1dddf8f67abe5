#include "agent/ui/WorkAreaPlacement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace brenvik::ui {

namespace {

xcb_connection_t* x11Connection() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* c) {
    static const xcb_atom_t atom = [c] {
        const char* name = "_NET_FRAME_EXTENTS";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

// The frame that the window manager has put around the window, as it announces it on X11; read
// from the window itself, since the toolkit's copy can lag behind when the machine is busy.
std::optional<QMargins> announcedFrame(const QWindow* window) {
    xcb_connection_t* c = x11Connection();
    if (!c || !window)
        return std::nullopt;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, xcb_window_t(window->winId()), frameExtentsAtom(c), XCB_ATOM_CARDINAL, 0, 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
}

QMargins toolkitFrame(const QWidget* w) {
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// The window's frame as far as it is known: as announced, else the toolkit's copy.
std::optional<QMargins> knownFrame(const QWidget* w) {
    if (const auto announced = announcedFrame(w->windowHandle()))
        return announced;
    if (const QMargins toolkit = toolkitFrame(w); !toolkit.isNull())
        return toolkit;
    return std::nullopt;
}

// The frame around the window: its own once known, before that the frame of another shown
// window, which the same window manager drew.
QMargins frameOf(const QWidget* window) {
    if (const auto own = knownFrame(window))
        return *own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible())
            if (const auto theirs = knownFrame(other))
                return *theirs;
    return {};
}

class Placer : public QObject, public QAbstractNativeEventFilter {
public:
    Placer(QWidget* window, Placement placement) : QObject(window), m_window(window), m_placement(placement) {
        window->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        // Dialogs centre on the main window while it may still be hidden in the tray, never
        // shown: it has its corner from the start.
        if (placement == Placement::BottomRight)
            place();
    }
    ~Placer() override { qApp->removeNativeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            if (QWindow* handle = m_window->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
            m_waitingForFrame = true;
            place();
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
            frameMayBeKnown();
        }
        return false;
    }

    // The window manager announces the frame of the window, on X11 possibly after it maps it.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (!m_waitingForFrame || !m_handle || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == xcb_window_t(m_handle->winId()) &&
            notify->atom == frameExtentsAtom(x11Connection()))
            QMetaObject::invokeMethod(
                this, [this] { frameMayBeKnown(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void frameMayBeKnown() {
        if (!m_waitingForFrame || !m_handle || !m_handle->isExposed())
            return;
        // Without X11 the toolkit's frame is all there is; on X11 the announced one is awaited.
        if (x11Connection() && !announcedFrame(m_handle))
            return;
        place();
        m_waitingForFrame = false;
        m_placed = true;
    }

    void place() {
        const QMargins frame = frameOf(m_window);
        QRect rect(m_window->geometry().topLeft() - QPoint(frame.left(), frame.top()),
                   m_window->size().grownBy(frame));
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
        // The window's own position, outside its frame: the frame then lands where computed.
        m_window->setGeometry(QRect(rect.topLeft() + QPoint(frame.left(), frame.top()), m_window->size()));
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
    // Shown, not yet placed with the window manager's frame.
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
