// The installed icon set as the build drew it: every PNG at the size its
// folder names, and the scalable SVG showing the same picture when a theme
// renders it.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>

#include "tests/unit/qtui/qt_fixture.h"

#ifdef KORAVEL_ICON_SET_DIR
#include <QPainter>
#include <QSvgRenderer>
#endif

namespace koravel::ui {
namespace {

#ifdef KORAVEL_ICON_SET_DIR

const QString kTheme = QStringLiteral(KORAVEL_ICON_SET_DIR);
const QString kName = QStringLiteral("local.ardel.Koravel");

QImage png(int size) {
    const QString side = QString::number(size);
    return QImage(kTheme + "/" + side + "x" + side + "/apps/" + kName + ".png")
        .convertToFormat(QImage::Format_ARGB32);
}

// The mean difference per channel, 0 to 255.
double difference(const QImage& a, const QImage& b) {
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return total / (4.0 * a.width() * a.height());
}

TEST(IconSet, EveryPngHasTheSizeOfItsFolder) {
    testing::application();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage image = png(size);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        // The plate's rounded corner is clear, its middle opaque.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size - 2)), 255);
    }
}

TEST(IconSet, ScalableIconRendersAsThePngs) {
    testing::application();
    QSvgRenderer svg(kTheme + "/scalable/apps/" + kName + ".svg");
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF().width(), svg.viewBoxF().height());
    for (int size : {48, 256}) {
        SCOPED_TRACE(size);
        QImage rendered(size, size, QImage::Format_ARGB32);
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        // Antialiasing may differ at the edges, not the picture.
        EXPECT_LT(difference(rendered, png(size)), 0.5);
    }
}

#else

TEST(IconSet, NotDrawnInThisBuild) {
    GTEST_SKIP() << "this build draws no icon set (KORAVEL_ICON_SET is off)";
}

#endif

}  // namespace
}  // namespace koravel::ui
