#include "PixelProbe.h"

#include "ui/LoadedBlueRectangleView.h"
#include "ui/RetroButton.h"
#include "ui/RetroLabel.h"
#include "ui/RetroPanelView.h"
#include "ui/RetroTheme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace parvel {
namespace {

// Only what the view itself draws, over magenta.
QImage renderAlone(QWidget& view, QSize size) {
    view.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QRgb over(const QColor& top, QRgb below) {
    const double a = top.alphaF();
    const auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return qRgb(mix(top.red(), qRed(below)), mix(top.green(), qGreen(below)), mix(top.blue(), qBlue(below)));
}

QColor withAlpha(QColor colour, float alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// A 68 x 40 button: the face is 65 x 37 with its outline on its first and last pixel rows and columns
// (column and row 65 for the face at rest), the shadow 65 x 37 from (3, 3).
TEST(RetroButtonTest, FaceMovesTowardsTheShadowOnlyWhileAnEnabledButtonIsHeld) {
    const QRgb paper = RetroTheme::paper().rgb();
    const QRgb panel = RetroTheme::panel().rgb();
    const QRgb ink = RetroTheme::ink().rgb();
    struct Case {
        const char* name;
        bool enabled;
        bool down;
        QRgb topLeft, insideTopLeft, belowFaceAtRest, shadowCorner, faceMiddle, paperCorner;
    };
    const QRgb disabledShadow = over(withAlpha(RetroTheme::ink(), 0.28f), paper);
    const QRgb disabledFaceOverPaper = over(withAlpha(RetroTheme::panel(), 0.55f), paper);
    const QRgb disabledOutline = over(withAlpha(RetroTheme::ink(), 0.35f), disabledFaceOverPaper);
    const QRgb disabledFaceOverShadow = over(withAlpha(RetroTheme::panel(), 0.55f), disabledShadow);
    const Case cases[] = {
        {"at rest", true, false, ink, panel, ink, ink, panel, paper},
        {"held", true, true, paper, ink, ink, ink, panel, paper},
        {"disabled", false, false, disabledOutline, disabledFaceOverPaper, disabledShadow, disabledShadow,
         disabledFaceOverShadow, paper},
        {"disabled and held", false, true, disabledOutline, disabledFaceOverPaper, disabledShadow,
         disabledShadow, disabledFaceOverShadow, paper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetroButton button(QStringLiteral(""));
        button.setEnabled(c.enabled);
        button.setDown(c.down);
        const QImage image = renderAlone(button, QSize(68, 40));
        EXPECT_TRUE(rgbNear(image.pixel(0, 0), c.topLeft));
        EXPECT_TRUE(rgbNear(image.pixel(1, 1), c.insideTopLeft));
        // Row 38, below the resting face's outline: shadow at rest, the held face's bottom outline.
        EXPECT_TRUE(rgbNear(image.pixel(30, 39), c.belowFaceAtRest));
        EXPECT_TRUE(rgbNear(image.pixel(67, 39), c.shadowCorner));
        EXPECT_TRUE(rgbNear(image.pixel(30, 20), c.faceMiddle));
        EXPECT_TRUE(rgbNear(image.pixel(67, 1), c.paperCorner));
        EXPECT_TRUE(rgbNear(image.pixel(1, 39), c.paperCorner));
    }
}

TEST(RetroButtonTest, HeldFaceOutlineSitsOnePixelFurtherRightAndDown) {
    RetroButton button(QStringLiteral(""));
    const QRgb ink = RetroTheme::ink().rgb();
    const QRgb panel = RetroTheme::panel().rgb();
    QImage rest = renderAlone(button, QSize(60, 40));
    EXPECT_TRUE(rgbNear(rest.pixel(30, 0), ink));
    EXPECT_TRUE(rgbNear(rest.pixel(30, 1), panel));
    button.setDown(true);
    QImage held = renderAlone(button, QSize(60, 40));
    EXPECT_TRUE(rgbNear(held.pixel(30, 0), RetroTheme::paper().rgb()));
    EXPECT_TRUE(rgbNear(held.pixel(30, 1), ink));
    EXPECT_TRUE(rgbNear(held.pixel(30, 2), panel));
}

TEST(RetroButtonTest, TitleIsCentredOnTheFaceAndDisabledTitleIsFaint) {
    RetroButton button(QStringLiteral("Stop"));
    EXPECT_EQ(button.font(), RetroTheme::display());
    const QImage image = renderAlone(button, QSize(68, 40));
    // The darkest pixel of the title lies within the face's middle third.
    int minX = 68, maxX = -1;
    for (int y = 4; y < 34; ++y) {
        for (int x = 2; x < 64; ++x) {
            if (qRed(image.pixel(x, y)) < 100) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    }
    ASSERT_LE(minX, maxX);
    EXPECT_NEAR((minX + maxX) / 2.0, 65 / 2.0, 2.0);

    button.setEnabled(false);
    const QImage faint = renderAlone(button, QSize(68, 40));
    for (int y = 4; y < 34; ++y) {
        for (int x = 4; x < 62; ++x) {
            EXPECT_GT(qRed(faint.pixel(x, y)), 100) << x << "," << y;
        }
    }
}

TEST(RetroButtonTest, ClicksLikeAQtButtonFromTheMouseAndTheKeyboard) {
    RetroButton button(QStringLiteral("Play"));
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
    button.click();
    QKeyEvent spacePress(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&button, &spacePress);
    EXPECT_TRUE(button.isDown());
    QKeyEvent spaceRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&button, &spaceRelease);
    EXPECT_FALSE(button.isDown());
    EXPECT_EQ(clicks, 2);

    button.setEnabled(false);
    button.click();
    EXPECT_EQ(clicks, 2);
}

TEST(LoadedBlueRectangleViewTest, DrawsNothingUntilLoadedThenFillsOnePixelInside) {
    LoadedBlueRectangleView zone;
    const QSize size(100, 68);
    const QImage empty = renderAlone(zone, size);
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(50, 34), QPoint(98, 66)}) {
        EXPECT_EQ(empty.pixel(p), QColor(Qt::magenta).rgb());
    }
    zone.setLoaded(true);
    const QImage loaded = renderAlone(zone, size);
    const QRgb fill = RetroTheme::loadedFill().rgb();
    const QRgb none = QColor(Qt::magenta).rgb();
    struct Probe {
        QPoint at;
        QRgb expected;
    };
    const Probe probes[] = {{{0, 0}, none},   {{1, 1}, fill},   {{50, 0}, none},  {{0, 34}, none},
                            {{98, 66}, fill}, {{99, 66}, none}, {{98, 67}, none}, {{50, 34}, fill}};
    for (const Probe& probe : probes) {
        EXPECT_EQ(loaded.pixel(probe.at), probe.expected) << probe.at.x() << "," << probe.at.y();
    }
}

TEST(RetroPanelViewTest, PanelFaceInsideAOnePixelInkBorder) {
    RetroPanelView panel;
    const QImage image = renderAlone(panel, QSize(40, 30));
    const QRgb ink = RetroTheme::ink().rgb();
    EXPECT_EQ(image.pixel(0, 0), ink);
    EXPECT_EQ(image.pixel(39, 29), ink);
    EXPECT_EQ(image.pixel(20, 0), ink);
    EXPECT_EQ(image.pixel(0, 15), ink);
    EXPECT_EQ(image.pixel(1, 1), RetroTheme::panel().rgb());
    EXPECT_EQ(image.pixel(38, 28), RetroTheme::panel().rgb());
}

// Columns [first, last] that hold ink-dark pixels, or (-1, -1).
std::pair<int, int> inkColumns(const QImage& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGreen(image.pixel(x, y)) < 80) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST(RetroLabelTest, LongFileNameIsElidedInTheMiddleAndFitsItsWidth) {
    const QString name = QStringLiteral("Symphony No. 9 in D minor, Op. 125 - IV. Presto, Allegro assai.mid");
    RetroLabel label(name, RetroTheme::songName());
    label.setElideMode(Qt::ElideMiddle);
    const QImage image = renderAlone(label, QSize(408, label.sizeHint().height()));

    EXPECT_EQ(label.text(), name);
    const QString shown = label.QLabel::text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Symphony"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mid"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown), 408);
    EXPECT_EQ(label.toolTip(), name);

    const auto [first, last] = inkColumns(image);
    EXPECT_GE(first, 0);
    EXPECT_LT(last, 408);

    renderAlone(label, QSize(2000, label.height()));
    EXPECT_EQ(label.QLabel::text(), name);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(RetroLabelTest, OtherLabelsElideAtTheTailAndReElideOnTextChange) {
    RetroLabel label(QStringLiteral("KEY --"), RetroTheme::display());
    label.resize(91, label.sizeHint().height());
    EXPECT_EQ(label.QLabel::text(), QStringLiteral("KEY --"));
    label.setText(QStringLiteral("KEY G flat major with a very long name"));
    const QString shown = label.QLabel::text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("KEY G"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown), 91);
}

TEST(RetroLabelTest, WithoutAFontUsesMonoInInkOnOneLine) {
    RetroLabel label(QStringLiteral("READY"));
    EXPECT_EQ(label.font(), RetroTheme::mono());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), RetroTheme::ink());
    EXPECT_FALSE(label.wordWrap());
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.alignment(), Qt::AlignCenter);
}

TEST(RetroLabelTest, LongTextNeverPushesItsNeighbours) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label =
        new RetroLabel(QStringLiteral("LENGTH 00:00:00.00 and a great deal more text than fits here"),
                       RetroTheme::display());
    auto* neighbour = new QWidget;
    neighbour->setFixedWidth(100);
    layout->addWidget(label);
    layout->addWidget(neighbour);
    row.resize(200, 30);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(neighbour->width(), 100);
    EXPECT_EQ(label->width(), 96);
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->QLabel::text()), 96);
}

} // namespace
} // namespace parvel
