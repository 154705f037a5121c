#include "PixelProbe.h"

#include "loader/ParvelLoadError.h"
#include "playback/ParvelPlayerProblemText.h"
#include "ui/LoadedBlueRectangleView.h"
#include "ui/RetroButton.h"
#include "ui/RetroLabel.h"
#include "ui/RetroPanelView.h"
#include "ui/RetroTheme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <vector>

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

// Where the window keeps the space bar for itself, Return and Enter still click the focused button.
TEST(RetroButtonTest, ReturnAndEnterClickIt) {
    RetroButton button(QStringLiteral("Stop"));
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int clicks;
    };
    const Key keys[] = {{Qt::Key_Return, Qt::NoModifier, false, 1},
                        {Qt::Key_Enter, Qt::KeypadModifier, false, 2},
                        {Qt::Key_Return, Qt::NoModifier, true, 2},
                        {Qt::Key_Return, Qt::ControlModifier, false, 2}};
    for (const Key& key : keys) {
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, QString(), key.autoRepeat);
        QApplication::sendEvent(&button, &press);
        EXPECT_EQ(clicks, key.clicks) << QKeySequence(key.key | key.modifiers).toString().toStdString();
    }
    button.setEnabled(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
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
    // Elided only once the smallest size is too wide as well.
    EXPECT_EQ(label.shownFont(), RetroLabel::smallestFont(RetroTheme::songName()));
    EXPECT_EQ(label.shownFont().pixelSize(), 14);
    EXPECT_LE(QFontMetrics(label.shownFont()).horizontalAdvance(shown), 408);
    EXPECT_EQ(label.toolTip(), name);

    const auto [first, last] = inkColumns(image);
    EXPECT_GE(first, 0);
    EXPECT_LT(last, 408);

    renderAlone(label, QSize(2000, label.height()));
    EXPECT_EQ(label.QLabel::text(), name);
    EXPECT_EQ(label.shownFont(), label.font());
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
    EXPECT_LE(QFontMetrics(label.shownFont()).horizontalAdvance(shown), 91);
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
    EXPECT_LE(QFontMetrics(label->shownFont()).horizontalAdvance(label->QLabel::text()), 96);
}

// Every text a failed load leaves in the file and status fields, at their widths in the window.
TEST(RetroLabelTest, EveryFailureTextIsShownWholeInASmallerSizeOfTheSameFont) {
    std::vector<std::string> fileTexts;
    std::vector<std::string> statusTexts;
    const ParvelLoadError errors[] = {ParvelLoadError::unreadableFile(std::string("a.mid"), "gone"),
                                      ParvelLoadError::invalidMIDI2Clip("short"),
                                      ParvelLoadError::malformedMIDIData("empty"),
                                      ParvelLoadError::unsupportedMIDIFormat(2),
                                      ParvelLoadError::unsupportedMIDIFormat(65535),
                                      ParvelLoadError::playbackPreparationFailed("no")};
    for (const ParvelLoadError& error : errors) {
        fileTexts.push_back(error.userMessage());
        statusTexts.push_back(error.statusText());
    }
    using Kind = MIDIFilePlayerError::Kind;
    for (const Kind kind : {Kind::soundFontMissing, Kind::soundFontUnreadable, Kind::audioUnavailable}) {
        const auto problem = playerProblemText({"", kind});
        ASSERT_TRUE(problem.has_value());
        fileTexts.push_back(problem->userMessage);
        statusTexts.push_back(problem->statusText);
    }
    statusTexts.emplace_back("Loaded MIDI 2.0");

    struct Field {
        const char* name;
        const std::vector<std::string>& texts;
        const QFont& font;
        int width;
        Qt::TextElideMode elideMode;
    };
    const Field fields[] = {{"file", fileTexts, RetroTheme::songName(), 408, Qt::ElideMiddle},
                            {"status", statusTexts, RetroTheme::small(), 86, Qt::ElideRight}};
    int shrunk = 0;
    for (const Field& field : fields) {
        for (const std::string& text : field.texts) {
            SCOPED_TRACE(std::string(field.name) + ": " + text);
            const QString full = QString::fromStdString(text);
            RetroLabel label(QStringLiteral("READY"), field.font);
            label.setElideMode(field.elideMode);
            label.resize(field.width, label.sizeHint().height());
            label.setText(full);
            const QImage image = renderAlone(label, label.size());

            EXPECT_EQ(label.QLabel::text(), full);
            EXPECT_EQ(label.height(), QFontMetrics(field.font).height());
            const QFont& shown = label.shownFont();
            if (QFontMetricsF(field.font).horizontalAdvance(full) <= field.width) {
                EXPECT_EQ(shown, field.font);
                EXPECT_TRUE(label.toolTip().isEmpty());
            } else {
                ++shrunk;
                EXPECT_EQ(shown.family(), field.font.family());
                EXPECT_EQ(shown.weight(), field.font.weight());
                EXPECT_EQ(shown.italic(), field.font.italic());
                EXPECT_LT(shown.pixelSize(), field.font.pixelSize());
                EXPECT_GE(shown.pixelSize(), RetroLabel::smallestFont(field.font).pixelSize());
                // The largest size that fits: one pixel more and it would not.
                QFont larger = shown;
                larger.setPixelSize(shown.pixelSize() + 1);
                EXPECT_GT(QFontMetricsF(larger).horizontalAdvance(full), field.width);
                EXPECT_EQ(label.toolTip(), full);
            }

            const auto [first, last] = inkColumns(image);
            EXPECT_GE(first, 0);
            EXPECT_LT(last, field.width);
        }
    }
    // At the least the six load errors' messages are too wide for the file field at its own size.
    EXPECT_GE(shrunk, 6);
}

// Before it has a size a label's width is Qt's placeholder, and fitting to it would load a font for
// every smaller size: it shows its whole text in its own font until it is given a size or shown.
TEST(RetroLabelTest, ALabelFitsItsTextOnlyOnceItHasASize) {
    const QString text = QStringLiteral("LENGTH 00:00:00.00 and a great deal more text");
    QWidget parent;
    auto* given = new RetroLabel(text, RetroTheme::display(), Qt::AlignCenter, &parent);
    auto* shownAsIs = new RetroLabel(text, RetroTheme::display(), Qt::AlignCenter, &parent);
    for (RetroLabel* label : {given, shownAsIs}) {
        EXPECT_EQ(label->QLabel::text(), text);
        EXPECT_EQ(label->shownFont(), label->font());
        EXPECT_TRUE(label->toolTip().isEmpty());
    }

    given->resize(60, given->sizeHint().height());
    given->setText(text + QStringLiteral("!"));
    EXPECT_TRUE(given->QLabel::text().endsWith(QChar(0x2026))) << given->QLabel::text().toStdString();
    EXPECT_EQ(given->shownFont(), RetroLabel::smallestFont(RetroTheme::display()));

    // Shown without being given a size, it is made as wide as its text and fits to that width.
    parent.show();
    QApplication::processEvents();
    EXPECT_EQ(shownAsIs->width(), shownAsIs->sizeHint().width());
    EXPECT_EQ(shownAsIs->QLabel::text(), text);
    EXPECT_LE(QFontMetrics(shownAsIs->shownFont()).horizontalAdvance(text), shownAsIs->width());
}

TEST(RetroLabelTest, SmallestSizeIsAboutSixtyPercentOfTheLabelsOwn) {
    EXPECT_EQ(RetroLabel::smallestFont(RetroTheme::songName()).pixelSize(), 14);
    EXPECT_EQ(RetroLabel::smallestFont(RetroTheme::display()).pixelSize(), 7);
    EXPECT_EQ(RetroLabel::smallestFont(RetroTheme::small()).pixelSize(), 6);
    QFont points = RetroTheme::mono();
    points.setPointSizeF(20);
    EXPECT_DOUBLE_EQ(RetroLabel::smallestFont(points).pointSizeF(), 12);
}

// A text that fits is drawn by QLabel itself, exactly as before labels learnt to shrink.
TEST(RetroLabelTest, AFittingTextDrawsAsAPlainLabel) {
    RetroLabel label(QStringLiteral("Invalid MIDI"), RetroTheme::small());
    QLabel plain(QStringLiteral("Invalid MIDI"));
    plain.setFont(RetroTheme::small());
    plain.setAlignment(Qt::AlignCenter);
    plain.setPalette(label.palette());
    const QSize size(86, label.sizeHint().height());
    EXPECT_EQ(renderAlone(label, size), renderAlone(plain, size));
    EXPECT_EQ(label.shownFont(), label.font());
    EXPECT_TRUE(label.toolTip().isEmpty());
}

QWidget* visibleToolTip() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("qtooltip_label") && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

// The file field's tip once came up as a black box: it was a window of the label, which draws through
// its blue-shadow effect. It is the application's own tip, whatever the label's palette or effect.
TEST(RetroLabelTest, TheTooltipIsTheApplicationsOwnTipOverAShadowedLabel) {
    QWidget window;
    window.resize(460, 60);
    const QString full = QStringLiteral("The MIDI 2.0 clip is not playable, nor anything like it at all.");
    auto* label = new RetroLabel(full, RetroTheme::songName(), Qt::AlignCenter, &window);
    label->setElideMode(Qt::ElideMiddle);
    RetroTheme::applyBlueShadow(*label, QPointF(1, 1));
    QPalette dark = label->palette();
    dark.setColor(QPalette::ToolTipBase, Qt::black);
    dark.setColor(QPalette::ToolTipText, Qt::black);
    label->setPalette(dark);
    label->setGeometry(12, 12, 408, label->sizeHint().height());
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(label->toolTip(), full);

    QHelpEvent help(QEvent::ToolTip, QPoint(40, 8), label->mapToGlobal(QPoint(40, 8)));
    QApplication::sendEvent(label, &help);
    QWidget* tip = visibleToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->parentWidget(), &window);
    EXPECT_EQ(static_cast<QLabel*>(tip)->text(), full);
    const QColor base = QToolTip::palette().color(QPalette::ToolTipBase);
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipBase), base);
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipText), QToolTip::palette().color(QPalette::ToolTipText));

    const QImage image = tip->grab().toImage();
    int basePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            basePixels += image.pixel(x, y) == base.rgb() ? 1 : 0;
        }
    }
    EXPECT_GT(basePixels, image.width() * image.height() / 2);
    QToolTip::hideText();
    QApplication::processEvents();
}

} // namespace
} // namespace parvel
