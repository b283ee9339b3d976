/*
 * Draws every tray and tree icon at run time as a 16 by 16 pixmap on a transparent background, so
 * no image files are needed. The two public lookups, trayIcon and treeIcon, turn an index into a
 * small painting routine: a person, a folder, a plain node, a heading arrow, a plan sheet or a
 * tray badge. Person and tray badges share presenceColour, so a state gets the same colour in the
 * trees and in the tray. Each lookup keeps a function-local cache, so a given index is painted
 * only the first time it is asked for.
 */
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace tavik::ui {

namespace {

constexpr int kSize = 16;

// State 1 is green, 2 orange and 3 red; any other value, including 0 and negatives, falls through
// to grey.
QColor presenceColour(int state)
{
    switch (state) {
    case 1:
        return QColor(40, 170, 60); // online
    case 2:
        return QColor(240, 160, 20); // away
    case 3:
        return QColor(210, 40, 40); // busy
    default:
        return QColor(150, 150, 150); // offline
    }
}

// A head circle over a closed curved body. The outline is the colour darkened to 140%. A hollow
// person is filled white instead of with the colour.
QPixmap person(const QColor &colour, bool hollow)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(hollow ? QBrush(Qt::white) : QBrush(colour));
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath body;
    body.moveTo(2.5, 15);
    body.cubicTo(2.5, 9, 13.5, 9, 13.5, 15);
    body.closeSubpath();
    p.drawPath(body);
    return pm;
}

// The tab rectangle and the body rectangle share one outline colour and fill. The open variant
// paints a lighter, slanted flap over the lower part of the body.
QPixmap folder(bool open)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(250, 210, 90));
    p.drawRect(QRectF(1.5, 3.5, 6, 3));
    p.drawRect(QRectF(1.5, 5.5, 13, 8));
    if (open) {
        p.setBrush(QColor(255, 235, 150));
        QPolygonF flap({QPointF(3.5, 8.5), QPointF(15, 8.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)});
        p.drawPolygon(flap);
    }
    return pm;
}

// Without antialiasing the integer rectangle stays crisp. The horizontal bar always shows; the
// closed state adds the vertical bar, so closed reads as a plus and open as a minus.
QPixmap plain(bool open)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(QRect(3, 3, 9, 9));
    p.drawLine(5, 7, 10, 7);
    if (!open)
        p.drawLine(7, 5, 7, 10);
    return pm;
}

// A filled triangle with no outline: pointing down when expanded, pointing right when collapsed.
QPixmap heading(bool expanded)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 74, 147));
    if (expanded)
        p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(13, 5), QPointF(8, 11)}));
    else
        p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(11, 8), QPointF(5, 13)}));
    return pm;
}

// A white sheet with three ruled lines at y = 4, 7 and 10; only the lines take the given colour.
QPixmap plan(const QColor &colour)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(80, 80, 80));
    p.setBrush(Qt::white);
    p.drawRect(QRect(3, 1, 10, 14));
    p.setPen(colour);
    for (int y = 4; y <= 11; y += 3)
        p.drawLine(5, y, 11, y);
    return pm;
}

// The message index returns early with an envelope. Every other index paints a rounded blue square
// with a presence dot in the lower right corner and two white strokes over the square.
QPixmap trayPixmap(int index)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == kTrayMessageIcon) {
        p.setPen(QColor(60, 60, 120));
        p.setBrush(QColor(255, 240, 160));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
        p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
        return pm;
    }
    // Index 4 borrows the offline grey and, further down, gets a white fill, which sets it apart
    // from index 0.
    const QColor c = presenceColour(index == 4 ? 0 : index);
    p.setPen(QPen(QColor(40, 60, 120), 1));
    p.setBrush(QColor(80, 130, 210));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(index == 4 ? QBrush(Qt::white) : QBrush(c));
    p.drawEllipse(QRectF(8, 8, 7, 7));
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(3.5, 4), QPointF(10, 4));
    p.drawLine(QPointF(6.75, 4), QPointF(6.75, 11));
    return pm;
}

} // namespace

// Any index outside 0..kTrayMessageIcon is painted as index 0. The cache has kTrayIconCount + 1
// slots so that kTrayMessageIcon, which is 5, still fits.
QIcon trayIcon(int index)
{
    static std::array<QIcon, kTrayIconCount + 1> cache;
    if (index < 0 || index > kTrayMessageIcon)
        index = 0;
    if (cache[index].isNull())
        cache[index] = QIcon(trayPixmap(index));
    return cache[index];
}

// Out-of-range indexes return a null QIcon and are never cached. Paired indexes share one routine
// and differ only in the bool: 1 is the open plain node, 3 the open folder, and 4 (not 5) the
// expanded heading. Indexes 6 to 9 map to presence states 0 to 3. Indexes 12 and 13 fall to the
// grey plan.
QIcon treeIcon(int index)
{
    static std::array<QIcon, kTreeIconCount> cache;
    if (index < 0 || index >= kTreeIconCount)
        return {};
    if (!cache[index].isNull())
        return cache[index];
    QPixmap pm;
    switch (index) {
    case 0:
    case 1:
        pm = plain(index == 1);
        break;
    case 2:
    case 3:
        pm = folder(index == 3);
        break;
    case 4:
    case 5:
        pm = heading(index == 4);
        break;
    case 6:
        pm = person(presenceColour(0), false);
        break;
    case 7:
        pm = person(presenceColour(1), false);
        break;
    case 8:
        pm = person(presenceColour(2), false);
        break;
    case 9:
        pm = person(presenceColour(3), false);
        break;
    case 10:
        pm = plan(QColor(255, 200, 0));
        break;
    case 11:
        pm = plan(QColor(220, 0, 0));
        break;
    default:
        pm = plan(QColor(128, 128, 128));
        break;
    }
    cache[index] = QIcon(pm);
    return cache[index];
}

} // namespace tavik::ui
