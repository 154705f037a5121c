#include "ui/RetroTheme.h"

#include "PixelProbe.h"

#include <QFontInfo>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace parvel {
namespace {

TEST(RetroThemeTest, ColoursAreTheFaceValues) {
    EXPECT_EQ(RetroTheme::paper().rgba(), QColor::fromRgbF(0.86f, 0.97f, 0.97f).rgba());
    EXPECT_EQ(RetroTheme::loadedFill().rgba(), RetroTheme::paper().rgba());
    EXPECT_EQ(RetroTheme::ink().rgba(), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(RetroTheme::blueShadow().rgba()), qRound(0.65 * 255));
}

TEST(RetroThemeTest, FontsArePixelSizedMonospacedWeights) {
    struct Case {
        const QFont& font;
        int pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {RetroTheme::mono(), 14, QFont::Normal},       {RetroTheme::small(), 10, QFont::Normal},
        {RetroTheme::display(), 12, QFont::DemiBold},  {RetroTheme::title(), 18, QFont::Medium},
        {RetroTheme::songName(), 24, QFont::DemiBold}, {RetroTheme::module(), 12, QFont::DemiBold},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
        EXPECT_TRUE(QFontInfo(c.font).fixedPitch()) << c.font.family().toStdString();
    }
    EXPECT_EQ(&RetroTheme::module(), &RetroTheme::display());
}

} // namespace
} // namespace parvel

namespace parvel {
namespace {

class InkSquare : public QWidget {
    Q_OBJECT

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(2, 2, 10, 10), RetroTheme::ink());
    }
};

TEST(RetroThemeTest, BlueShadowIsHardAndOnePixelRightAndDown) {
    QWidget host;
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, RetroTheme::panel());
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.resize(20, 20);
    auto* square = new InkSquare;
    square->setParent(&host);
    square->setGeometry(0, 0, 20, 20);
    RetroTheme::applyBlueShadow(*square, QPointF(1, 1));

    QImage image(20, 20, QImage::Format_ARGB32);
    host.render(&image);
    const QColor& blue = RetroTheme::blueShadow();
    const QColor& panel = RetroTheme::panel();
    const auto mix = [a = blue.alphaF()](double top, double below) {
        return int(std::lround((top * a + below * (1 - a)) * 255));
    };
    const QRgb shadowOnPanel = qRgb(mix(blue.redF(), panel.redF()), mix(blue.greenF(), panel.greenF()),
                                    mix(blue.blueF(), panel.blueF()));
    EXPECT_TRUE(test::rgbNear(image.pixel(11, 11), RetroTheme::ink().rgb()));
    EXPECT_TRUE(test::rgbNear(image.pixel(12, 12), shadowOnPanel, 3));
    EXPECT_TRUE(test::rgbNear(image.pixel(12, 3), shadowOnPanel, 3));
    EXPECT_TRUE(test::rgbNear(image.pixel(12, 2), panel.rgb()));
    EXPECT_TRUE(test::rgbNear(image.pixel(13, 13), panel.rgb()));
    EXPECT_TRUE(test::rgbNear(image.pixel(1, 1), panel.rgb()));
}

} // namespace
} // namespace parvel

#include "RetroThemeTest.moc"
