#pragma once

// The layout label of the tray icon ("EN", "RU", "—"). It is painted from
// glyphs drawn at build time (koravel-label-glyphs), so that a program whose
// only picture is its tray icon never starts fontconfig, FreeType and
// HarfBuzz (about 3 MB resident); a label with a character outside that set
// is drawn with the font as before.

#include <QFont>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <span>

class QPainter;

namespace koravel::ui {

// The tray's usual icon sizes, each drawn for the icon.
inline constexpr int kStatusIconSizes[] = {16, 22, 24, 32, 48, 64};
// The characters drawn ahead: language codes, digits and the dash shown
// while the layout is unknown.
inline constexpr char16_t kLabelCharacters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-\u2014";

// The label's pixel size in an icon of `iconSize`, under a symbol or alone.
inline int labelPixelSize(int iconSize, bool underSymbol) {
    return std::max(6, static_cast<int>(iconSize * (underSymbol ? 0.42 : 0.5)));
}

inline QFont labelFont(int pixelSize) {
    QFont font;
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 94);
    font.setPixelSize(pixelSize);
    return font;
}

// One glyph as an alpha mask: its box relative to the pen position on the
// baseline, and the advance in 1/64 pixel.
struct LabelGlyph {
    char16_t character;
    short left;
    short top;
    unsigned short width;
    unsigned short height;
    int advance64;
    const unsigned char* alpha;  // width * height bytes, row by row
};

// The glyphs of one pixel size, with the font's ascent and descent.
struct LabelFace {
    int pixelSize;
    int ascent64;
    int descent64;
    std::span<const LabelGlyph> glyphs;
};

// The faces drawn at build time (empty when the build found no font).
std::span<const LabelFace> labelFaces();

// Paints `label` in white, centred in `box`, at `pixelSize`.
void paintStatusLabel(QPainter& painter, const QRectF& box, const QString& label, int pixelSize);

}  // namespace koravel::ui
