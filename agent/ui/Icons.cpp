/*
 * Draws the program's icons with QPainter. Each picture function paints on a 32 x 32 grid, draw
 * scales that grid to a pixmap of the asked size, and iconOf gathers five sizes into one QIcon.
 * The menu, application and server pictures share these painters, so changing one painter changes
 * every icon built from it.
 */
#include "agent/ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace brenvik::ui {

namespace {

// Every picture is drawn on a 32 x 32 grid and scaled to the asked size.
QPixmap draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined content, and the pictures leave their corners uncovered, so it
    // is cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scale example: size 16 gives factor 0.5, so the printer body at x 3 to 29 lands at 1.5 to
    // 14.5.
    p.scale(size / 32.0, size / 32.0);
    paint(p);
    return pixmap;
}

QIcon iconOf(const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    // QIcon picks among these pixmaps by the size a menu or tray asks for.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(draw(size, paint));
    return icon;
}

const QColor kInk(40, 60, 90);
const QColor kBlue(40, 110, 200);
const QColor kGreen(40, 160, 70);
const QColor kRed(200, 50, 40);

void printer(QPainter& p) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(Qt::white);
    // The paper is drawn before the body, so the body covers its lower part from y 11 to 13.
    p.drawRect(QRectF(9, 3, 14, 10)); // paper going in
    p.setBrush(QColor(150, 170, 200));
    p.drawRoundedRect(QRectF(3, 11, 26, 12), 3, 3); // body
    p.setBrush(Qt::white);
    // Drawn after the body, the output paper lies over it from y 19 to 23.
    p.drawRect(QRectF(8, 19, 16, 10)); // paper coming out
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(11, 23), QPointF(21, 23));
    p.drawLine(QPointF(11, 26), QPointF(19, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(25, 15), 1.5, 1.5);
}

void exitDoor(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(230, 230, 235));
    p.drawRect(QRectF(5, 4, 14, 24));
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(13, 16), QPointF(28, 16));
    p.drawLine(QPointF(23, 11), QPointF(28, 16));
    p.drawLine(QPointF(23, 21), QPointF(28, 16));
}

void refresh(QPainter& p) {
    p.setPen(QPen(kGreen, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at 30 degrees and runs 280, leaving an
    // 80-degree gap on the right, and the arrowhead sits at its upper end.
    p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(27, 4);
    head.lineTo(28, 14);
    head.lineTo(18, 12);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPath(head);
}

void automatic(QPainter& p) {
    // The clock badge is drawn over the printer picture and covers its lower right corner.
    printer(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(24, 24), 7, 7);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(24, 19.5));
    p.drawLine(QPointF(24, 24), QPointF(27, 26));
}

void settings(QPainter& p) {
    p.translate(16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 120, 135));
    // Each pass draws one tooth above the centre set by translate, then turns the painter 45
    // degrees, so eight passes go all the way round.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-3, -14, 6, 8), 1.5, 1.5);
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 10, 10);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 4, 4);
}

void window(QPainter& p, bool show) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 6, 24, 20));
    p.setBrush(kBlue);
    p.drawRect(QRectF(4, 6, 24, 5));
    // The arrow points up, in green, for show and down, in red, for hide.
    p.setPen(QPen(show ? kGreen : kRed, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (show) {
        p.drawLine(QPointF(16, 24), QPointF(16, 14));
        p.drawLine(QPointF(11, 18), QPointF(16, 14));
        p.drawLine(QPointF(21, 18), QPointF(16, 14));
    } else {
        p.drawLine(QPointF(16, 14), QPointF(16, 24));
        p.drawLine(QPointF(11, 20), QPointF(16, 24));
        p.drawLine(QPointF(21, 20), QPointF(16, 24));
    }
}

void server(QPainter& p) {
    p.setPen(QPen(kInk, 1.5));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(170, 190, 220));
        // The three units step down by 9: they start at y 3, 12 and 21, and each is 7 high.
        p.drawRoundedRect(QRectF(6, 3 + i * 9, 20, 7), 2, 2);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(22, 6.5 + i * 9), 1.3, 1.3);
    }
}

void reconnect(QPainter& p) {
    server(p);
    p.setPen(Qt::NoPen);
    // A mostly opaque white disc clears room over the server picture for the blue arrow.
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QPointF(22, 22), 9, 9);
    p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(16, 16, 12, 12), 40 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    QPainterPath head;
    head.moveTo(29, 15);
    head.lineTo(29.5, 22);
    head.lineTo(23, 20);
    head.closeSubpath();
    p.drawPath(head);
}

} // namespace

QIcon MenuIcon(MenuImage image) {
    switch (image) {
    case MenuImage::Exit:
        return iconOf(exitDoor);
    case MenuImage::Print:
        return iconOf(printer);
    case MenuImage::Refresh:
        return iconOf(refresh);
    case MenuImage::Automatic:
        return iconOf(automatic);
    case MenuImage::Settings:
        return iconOf(settings);
    case MenuImage::Show:
        return iconOf([](QPainter& p) { window(p, true); });
    case MenuImage::Hide:
        return iconOf([](QPainter& p) { window(p, false); });
    }
    // A value that none of the cases handles gets an empty icon.
    return {};
}

QIcon AppIcon() {
    return iconOf(printer);
}

QPixmap AppPicture(int size) {
    return draw(size, printer);
}

QPixmap ServerPicture(int size) {
    return draw(size, server);
}

QPixmap ReconnectPicture(int size) {
    return draw(size, reconnect);
}

} // namespace brenvik::ui
