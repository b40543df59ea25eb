#pragma once

// The symbols the program shows, by their system-symbol names
// ("bolt.circle.fill"). Every one is drawn here with QPainter, so the program
// looks the same on every desktop and carries no foreign artwork.

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <string_view>
#include <vector>

class QPainter;

namespace koravel::ui {

// Every name that can be drawn.
const std::vector<std::string_view>& symbolNames();
bool hasSymbol(std::string_view name);

// Draws the symbol into `box` (kept square, centred) in `color`. False, drawing
// nothing, for an unknown name.
bool paintSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color);

// The symbol at `size` logical pixels for the given device pixel ratio; a null
// pixmap for an unknown name.
QPixmap symbolPixmap(std::string_view name, int size, const QColor& color,
                     qreal devicePixelRatio = 1.0);

// The program's icon, the Shift arrow on a dark plate, filling the square
// (0, 0, side, side): the window icon and the installed icon set.
void paintApplicationIcon(QPainter& painter, qreal side);

}  // namespace koravel::ui
