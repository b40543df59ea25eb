#pragma once

// The colours shared by the settings window and the rules sheet.

#include <QColor>

namespace koravel::ui::theme {

inline QColor accent() {
    return QColor::fromRgbF(0.75f, 0.7f, 1.0f, 1.0f);
}
inline QColor ink() {
    return QColor::fromRgbF(0.085f, 0.09f, 0.11f, 1.0f);
}
// The dark appearance's system orange and green.
inline QColor orange() {
    return QColor(255, 159, 10);
}
inline QColor green() {
    return QColor(48, 209, 88);
}
inline QColor text() {
    return QColor(255, 255, 255, 235);
}
inline QColor secondaryText() {
    return QColor(235, 235, 245, 153);
}

}  // namespace koravel::ui::theme
