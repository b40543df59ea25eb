#include "ui/qt/symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <functional>
#include <map>

#include "ui/qt/theme.h"

namespace koravel::ui {
namespace {

// Every symbol is drawn on a 24 × 24 grid; the painter is scaled to the box.
constexpr qreal kGrid = 24.0;
constexpr qreal kLine = 2.0;

using Draw = std::function<void(QPainter&, const QColor&)>;

QPen linePen(const QColor& color, qreal width = kLine) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& color, qreal width = kLine) {
    p.setPen(linePen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void fill(QPainter& p, const QPainterPath& path, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

QPainterPath circle(qreal radius = 9.5) {
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), radius, radius);
    return path;
}

// The outline of a stroked path, so that it can be cut out of a filled shape.
QPainterPath outline(const QPainterPath& path, qreal width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath shiftArrow() {
    QPainterPath path;
    path.moveTo(12, 3.2);
    path.lineTo(20.8, 12.2);
    path.lineTo(16, 12.2);
    path.lineTo(16, 20.2);
    path.lineTo(8, 20.2);
    path.lineTo(8, 12.2);
    path.lineTo(3.2, 12.2);
    path.closeSubpath();
    return path;
}

QPainterPath bolt() {
    QPainterPath path;
    path.moveTo(13.6, 4.6);
    path.lineTo(7.4, 13.2);
    path.lineTo(11.4, 13.2);
    path.lineTo(10.4, 19.4);
    path.lineTo(16.6, 10.8);
    path.lineTo(12.6, 10.8);
    path.closeSubpath();
    return path;
}

QPainterPath checkMark() {
    QPainterPath path;
    path.moveTo(7.6, 12.4);
    path.lineTo(10.8, 15.6);
    path.lineTo(16.6, 8.8);
    return path;
}

// A four-pointed star with concave sides.
QPainterPath sparkle(QPointF centre, qreal radius) {
    QPainterPath path;
    const qreal pinch = radius * 0.18;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + pinch, centre.y() - pinch, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + pinch, centre.y() + pinch, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - pinch, centre.y() + pinch, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - pinch, centre.y() - pinch, centre.x(), centre.y() - radius);
    return path;
}

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

const std::map<std::string_view, Draw>& drawings() {
    static const std::map<std::string_view, Draw> table = {
        {"exclamationmark.circle",
         [](QPainter& p, const QColor& c) {
             stroke(p, circle(), c);
             QPainterPath bar;
             bar.moveTo(12, 7.2);
             bar.lineTo(12, 13.2);
             stroke(p, bar, c, 2.3);
             fill(p, circle(1.4).translated(0, 4.8), c);
         }},
        {"pause.circle",
         [](QPainter& p, const QColor& c) {
             stroke(p, circle(), c);
             QPainterPath bars;
             bars.moveTo(9.6, 8.4);
             bars.lineTo(9.6, 15.6);
             bars.moveTo(14.4, 8.4);
             bars.lineTo(14.4, 15.6);
             stroke(p, bars, c, 2.3);
         }},
        {"bolt.circle.fill",
         [](QPainter& p, const QColor& c) { fill(p, circle(10.2).subtracted(bolt()), c); }},
        {"hand.point.up",
         [](QPainter& p, const QColor& c) {
             // Index finger raised over a closed fist, thumb to the left.
             QPainterPath hand = roundedRect(9.6, 2.6, 4.0, 12.0, 2.0);
             hand = hand.united(roundedRect(7.2, 10.2, 11.6, 10.8, 3.4));
             hand = hand.united(roundedRect(4.4, 11.6, 5.2, 3.6, 1.8));
             stroke(p, hand.simplified(), c, 1.7);
             QPainterPath knuckles;
             knuckles.moveTo(13.6, 10.6);
             knuckles.lineTo(13.6, 13.2);
             knuckles.moveTo(16.2, 10.8);
             knuckles.lineTo(16.2, 13.2);
             stroke(p, knuckles, c, 1.4);
         }},
        {"shift.fill",
         [](QPainter& p, const QColor& c) {
             p.setPen(linePen(c, 1.4));
             p.setBrush(c);
             p.drawPath(shiftArrow());
         }},
        {"shift", [](QPainter& p, const QColor& c) { stroke(p, shiftArrow(), c, 1.7); }},
        {"square.grid.2x2.fill",
         [](QPainter& p, const QColor& c) {
             for (qreal x : {3.5, 13.0}) {
                 for (qreal y : {3.5, 13.0})
                     fill(p, roundedRect(x, y, 7.5, 7.5, 2.0), c);
             }
         }},
        {"slider.horizontal.3",
         [](QPainter& p, const QColor& c) {
             const qreal knobs[] = {15.5, 8.5, 13.0};
             for (int row = 0; row < 3; ++row) {
                 const qreal y = 6.0 + 6.0 * row;
                 QPainterPath line;
                 line.moveTo(3.5, y);
                 line.lineTo(20.5, y);
                 stroke(p, line, c, 1.6);
                 fill(p, circle(2.6).translated(knobs[row] - 12, y - 12), c);
             }
         }},
        {"lock.shield",
         [](QPainter& p, const QColor& c) {
             QPainterPath shield;
             shield.moveTo(12, 2.6);
             shield.lineTo(19.6, 5.4);
             shield.lineTo(19.6, 11.0);
             shield.cubicTo(19.6, 15.8, 16.4, 19.4, 12, 21.4);
             shield.cubicTo(7.6, 19.4, 4.4, 15.8, 4.4, 11.0);
             shield.lineTo(4.4, 5.4);
             shield.closeSubpath();
             stroke(p, shield, c, 1.7);
             fill(p, roundedRect(8.9, 11.0, 6.2, 5.0, 1.0), c);
             QPainterPath shackle;
             shackle.moveTo(10.2, 11.2);
             shackle.lineTo(10.2, 9.6);
             shackle.arcTo(QRectF(10.2, 7.8, 3.6, 3.6), 180, -180);
             shackle.lineTo(13.8, 11.2);
             stroke(p, shackle, c, 1.4);
         }},
        {"sparkles",
         [](QPainter& p, const QColor& c) {
             fill(p, sparkle(QPointF(10, 13.5), 7.5), c);
             fill(p, sparkle(QPointF(18, 5.5), 3.4), c);
             fill(p, sparkle(QPointF(18.5, 18), 2.6), c);
         }},
        {"checkmark.circle.fill",
         [](QPainter& p, const QColor& c) {
             fill(p, circle(10.2).subtracted(outline(checkMark(), 2.2)), c);
         }},
        {"plus.circle",
         [](QPainter& p, const QColor& c) {
             stroke(p, circle(), c);
             QPainterPath plus;
             plus.moveTo(12, 7.6);
             plus.lineTo(12, 16.4);
             plus.moveTo(7.6, 12);
             plus.lineTo(16.4, 12);
             stroke(p, plus, c);
         }},
        {"arrow.up.right",
         [](QPainter& p, const QColor& c) {
             QPainterPath arrow;
             arrow.moveTo(6.5, 17.5);
             arrow.lineTo(17, 7);
             arrow.moveTo(8.5, 7);
             arrow.lineTo(17, 7);
             arrow.lineTo(17, 15.5);
             stroke(p, arrow, c, 2.1);
         }},
        {"selection.pin.in.out",
         [](QPainter& p, const QColor& c) {
             // A selection frame with a pin at its start and its end.
             p.setPen(QPen(c, 1.5, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(4.5, 6.5, 15, 11), 1.5, 1.5);
             for (QPointF pin : {QPointF(4.5, 6.5), QPointF(19.5, 17.5)}) {
                 fill(p, circle(2.4).translated(pin.x() - 12, pin.y() - 12), c);
             }
         }},
        {"text.cursor",
         [](QPainter& p, const QColor& c) {
             QPainterPath beam;
             beam.moveTo(12, 5.5);
             beam.lineTo(12, 18.5);
             beam.moveTo(8.5, 3.5);
             beam.quadTo(12, 3.5, 12, 5.5);
             beam.quadTo(12, 3.5, 15.5, 3.5);
             beam.moveTo(8.5, 20.5);
             beam.quadTo(12, 20.5, 12, 18.5);
             beam.quadTo(12, 20.5, 15.5, 20.5);
             beam.moveTo(9.5, 12);
             beam.lineTo(14.5, 12);
             stroke(p, beam, c, 1.6);
         }},
    };
    return table;
}

}  // namespace

const std::vector<std::string_view>& symbolNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const auto& [name, draw] : drawings())
            all.push_back(name);
        return all;
    }();
    return names;
}

bool hasSymbol(std::string_view name) {
    return drawings().contains(name);
}

bool paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color) {
    const auto found = drawings().find(name);
    if (found == drawings().end()) return false;
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    found->second(painter, color);
    painter.restore();
    return true;
}

QPixmap symbolPixmap(std::string_view name, int size, const QColor& color, qreal devicePixelRatio) {
    if (!hasSymbol(name) || size <= 0) return {};
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

void paintApplicationIcon(QPainter& painter, qreal side) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(0, 0, side, side), side * 0.23, side * 0.23);
    painter.fillPath(plate, theme::ink());
    paintSymbol(painter, "shift.fill", QRectF(side * 0.2, side * 0.18, side * 0.6, side * 0.6),
                theme::accent());
    painter.restore();
}

}  // namespace koravel::ui
