// Draws the installed icon set from the program's own icon painting:
//   koravel-icons OUTDIR ID SIZE...
// writes OUTDIR/hicolor/scalable/apps/ID.svg and, for each SIZE,
// OUTDIR/hicolor/SIZExSIZE/apps/ID.png. Exit status 1 when a file cannot be
// written, 2 for a wrong command line.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>
#include <string>

#include "ui/qt/symbols.h"

namespace {

// The scalable icon is drawn on this grid; the theme scales it.
constexpr int kScalableSide = 256;

bool makeFolder(const QString& path) {
    if (QDir().mkpath(path)) return true;
    std::fprintf(stderr, "koravel-icons: cannot create %s\n", qPrintable(path));
    return false;
}

bool writeSvg(const QString& folder, const QString& id) {
    if (!makeFolder(folder)) return false;
    const QString path = folder + "/" + id + ".svg";
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kScalableSide, kScalableSide));
    svg.setViewBox(QRect(0, 0, kScalableSide, kScalableSide));
    svg.setTitle("Koravel");
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "koravel-icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    koravel::ui::paintApplicationIcon(painter, kScalableSide);
    return painter.end();
}

bool writePng(const QString& folder, const QString& id, int size) {
    if (!makeFolder(folder)) return false;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    koravel::ui::paintApplicationIcon(painter, size);
    painter.end();
    const QString path = folder + "/" + id + ".png";
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "koravel-icons: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: koravel-icons OUTDIR ID SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + "/hicolor";
    const QString id = QString::fromLocal8Bit(argv[2]);
    bool written = writeSvg(out + "/scalable/apps", id);
    for (int i = 3; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (!number || size <= 0 || size > 1024) {
            std::fprintf(stderr, "koravel-icons: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString side = QString::number(size);
        written = writePng(out + "/" + side + "x" + side + "/apps", id, size) && written;
    }
    return written ? 0 : 1;
}
