#include "ui/qt/status_label.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

namespace koravel::ui {
namespace {

const LabelFace* faceOf(int pixelSize) {
    for (const LabelFace& face : labelFaces()) {
        if (face.pixelSize == pixelSize) return &face;
    }
    return nullptr;
}

const LabelGlyph* glyphOf(const LabelFace& face, char16_t character) {
    for (const LabelGlyph& glyph : face.glyphs) {
        if (glyph.character == character) return &glyph;
    }
    return nullptr;
}

QImage whiteMask(const LabelGlyph& glyph) {
    QImage image(glyph.width, glyph.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < glyph.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < glyph.width; ++x) {
            const int a = glyph.alpha[y * glyph.width + x];
            row[x] = qRgba(a, a, a, a);  // premultiplied white
        }
    }
    return image;
}

}  // namespace

void paintStatusLabel(QPainter& painter, const QRectF& box, const QString& label, int pixelSize) {
    std::vector<const LabelGlyph*> glyphs;
    const LabelFace* face = faceOf(pixelSize);
    for (const QChar character : label) {
        const LabelGlyph* glyph = face ? glyphOf(*face, character.unicode()) : nullptr;
        if (!glyph) {
            painter.save();
            painter.setPen(Qt::white);
            painter.setFont(labelFont(pixelSize));
            painter.drawText(box, Qt::AlignCenter, label);
            painter.restore();
            return;
        }
        glyphs.push_back(glyph);
    }
    if (glyphs.empty()) return;
    // Centred as drawText centres a line: its advance across, its ascent and
    // descent down.
    int width64 = 0;
    for (const LabelGlyph* glyph : glyphs)
        width64 += glyph->advance64;
    qreal pen = box.x() + (box.width() - width64 / 64.0) / 2;
    const qreal baseline = box.y() +
                           (box.height() - (face->ascent64 + face->descent64) / 64.0) / 2 +
                           face->ascent64 / 64.0;
    const int y = static_cast<int>(std::lround(baseline));
    for (const LabelGlyph* glyph : glyphs) {
        if (glyph->width > 0 && glyph->height > 0) {
            painter.drawImage(
                QPoint(static_cast<int>(std::lround(pen)) + glyph->left, y + glyph->top),
                whiteMask(*glyph));
        }
        pen += glyph->advance64 / 64.0;
    }
}

}  // namespace koravel::ui
