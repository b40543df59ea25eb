// koravel-label-glyphs OUTPUT.cpp: draws the tray label's characters at every
// pixel size the tray icon uses, with the font the icon would use, and writes
// them as alpha masks in C++ (the labelFaces() of ui/qt/status_label.h). Run
// at build time on the offscreen platform; with no font at hand it writes no
// faces and the icon draws its label with the font.

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cmath>
#include <set>
#include <vector>

#include "ui/qt/status_label.h"

namespace {

using koravel::ui::kLabelCharacters;
using koravel::ui::kStatusIconSizes;
using koravel::ui::labelFont;
using koravel::ui::labelPixelSize;

struct Glyph {
    char16_t character;
    int left, top, width, height, advance64;
    std::vector<unsigned char> alpha;
};

int to64(qreal value) {
    return static_cast<int>(std::lround(value * 64));
}

Glyph draw(char16_t character, const QFont& font) {
    const QString text(QChar{character});
    const QFontMetricsF metrics(font);
    const int pad = font.pixelSize() + 4;
    const int side = 3 * pad;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(QPointF(pad, pad + std::round(metrics.ascent())), text);
    }
    int x0 = side, y0 = side, x1 = -1, y1 = -1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    Glyph glyph{character, 0, 0, 0, 0, to64(metrics.horizontalAdvance(text)), {}};
    if (x1 < 0) return glyph;  // a blank glyph keeps only its advance
    glyph.left = x0 - pad;
    glyph.top = y0 - (pad + static_cast<int>(std::round(metrics.ascent())));
    glyph.width = x1 - x0 + 1;
    glyph.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            glyph.alpha.push_back(static_cast<unsigned char>(qAlpha(image.pixel(x, y))));
    }
    return glyph;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: koravel-label-glyphs OUTPUT.cpp\n";
        return 2;
    }
    std::set<int> sizes;
    for (int iconSize : kStatusIconSizes) {
        sizes.insert(labelPixelSize(iconSize, true));
        sizes.insert(labelPixelSize(iconSize, false));
    }
    const bool haveFont = !QFontDatabase::families().isEmpty();

    QString out;
    QTextStream code(&out);
    code << "// Drawn by koravel-label-glyphs at build time; do not edit.\n"
            "#include \"ui/qt/status_label.h\"\n\nnamespace koravel::ui {\nnamespace {\n\n";
    QString faces;
    QTextStream faceList(&faces);
    for (int size : haveFont ? sizes : std::set<int>{}) {
        const QFont font = labelFont(size);
        const QFontMetricsF metrics(font);
        std::vector<Glyph> glyphs;
        for (const char16_t* c = kLabelCharacters; *c; ++c)
            glyphs.push_back(draw(*c, font));
        for (const Glyph& glyph : glyphs) {
            if (glyph.alpha.empty()) continue;
            code << "const unsigned char kAlpha" << size << "_" << int(glyph.character) << "[] = {";
            for (std::size_t i = 0; i < glyph.alpha.size(); ++i)
                code << (i % 24 ? "" : "\n    ") << int(glyph.alpha[i]) << ",";
            code << "\n};\n";
        }
        code << "const LabelGlyph kGlyphs" << size << "[] = {\n";
        for (const Glyph& glyph : glyphs) {
            code << "    {" << int(glyph.character) << ", " << glyph.left << ", " << glyph.top
                 << ", " << glyph.width << ", " << glyph.height << ", " << glyph.advance64 << ", ";
            if (glyph.alpha.empty()) {
                code << "nullptr},\n";
            } else {
                code << "kAlpha" << size << "_" << int(glyph.character) << "},\n";
            }
        }
        code << "};\n\n";
        faceList << "    {" << size << ", " << to64(std::round(metrics.ascent())) << ", "
                 << to64(metrics.height() - std::round(metrics.ascent())) << ", kGlyphs" << size
                 << "},\n";
    }
    code << "const LabelFace kFaces[] = {\n"
         << (faces.isEmpty() ? QStringLiteral("    {0, 0, 0, {}},\n") : faces)
         << "};\n\n}  // namespace\n\n"
         << "std::span<const LabelFace> labelFaces() {\n"
         << "    return std::span<const LabelFace>(kFaces)."
         << (faces.isEmpty() ? "first(0)" : "first(std::size(kFaces))")
         << ";\n}\n\n}  // namespace koravel::ui\n";
    code.flush();

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(out.toUtf8()) != out.toUtf8().size()) {
        QTextStream(stderr) << "koravel-label-glyphs: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
