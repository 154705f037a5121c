#include "ui/SevenSegmentCounterView.h"

#include "PixelProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace parvel {
namespace {

TEST(SevenSegmentCounterViewTest, WorkedExampleRowLayout) {
    const auto layout = SevenSegmentCounterView::rowLayout("00:00:00.00", QSizeF(230, 56));
    EXPECT_DOUBLE_EQ(layout.spacing, 3);
    EXPECT_NEAR(layout.digitWidth, 188 / 9.08, 1e-9);
    EXPECT_NEAR(layout.punctuationWidth, 7.4537, 1e-4);
    EXPECT_NEAR(layout.cellHeight, 40.3744, 1e-4);
    ASSERT_EQ(layout.cells.size(), 11u);
    EXPECT_NEAR(layout.cells.front().rect.left(), 6, 1e-9);
    EXPECT_NEAR(layout.cells.back().rect.right(), 224, 1e-9);
    for (const auto& cell : layout.cells) {
        EXPECT_NEAR(cell.rect.top(), 7.8128, 1e-4);
        EXPECT_EQ(cell.isDigit, cell.character != ':' && cell.character != '.');
    }
}

TEST(SevenSegmentCounterViewTest, RowLayoutLimits) {
    struct Case {
        const char* text;
        QSizeF size;
        double spacing;
        double digitWidth;
        double cellHeight;
    };
    const Case cases[] = {
        {"0", QSizeF(329, 56), 3, 36, 48},    // narrow view: spacing floor; short text: widest digit
        {"0", QSizeF(700, 200), 6, 36, 70.2}, // wide view: spacing ceiling; 1.95 × width
        {"0000000000000000000000", QSizeF(230, 56), 3, 14, 27.3}, // long text keeps 14-wide digits
        {"00", QSizeF(230, 6), 3, 36, -2},                        // lower than 8: negative cells
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto layout = SevenSegmentCounterView::rowLayout(c.text, c.size);
        EXPECT_DOUBLE_EQ(layout.spacing, c.spacing);
        EXPECT_DOUBLE_EQ(layout.digitWidth, c.digitWidth);
        EXPECT_NEAR(layout.cellHeight, c.cellHeight, 1e-9);
        // Centred: the row overflows (or falls short of) both sides equally.
        EXPECT_NEAR(layout.cells.front().rect.left(), c.size.width() - layout.cells.back().rect.right(),
                    1e-9);
    }
    const auto punctuation = SevenSegmentCounterView::rowLayout("0- 0", QSizeF(230, 56));
    EXPECT_DOUBLE_EQ(punctuation.cells[1].rect.width(), punctuation.punctuationWidth);
    EXPECT_DOUBLE_EQ(punctuation.cells[2].rect.width(), punctuation.punctuationWidth);
    EXPECT_TRUE(SevenSegmentCounterView::rowLayout("", QSizeF(230, 56)).cells.empty());
}

// Segment order: top, upper left, upper right, middle, lower left, lower right, bottom.
constexpr std::array<const char*, 10> litMasks = {
    "1110111", "0010010", "1011101", "1011011", "0111010",
    "1101011", "1101111", "1010010", "1111111", "1111011",
};

// A point inside each segment, in the top-down coordinates of the image.
std::array<QPointF, 7> segmentCentres(const QRectF& cell) {
    const double k = std::max(cell.width() * 0.16, 4.0) / 2;
    const double h = cell.height();
    const double left = cell.left() + k;
    const double right = cell.right() - k;
    const double upper = cell.top() + h / 4 + k / 2;
    const double lower = cell.top() + 3 * h / 4 - k;
    return {QPointF(cell.center().x(), cell.top() + k),    QPointF(left, upper), QPointF(right, upper),
            QPointF(cell.center().x(), cell.center().y()), QPointF(left, lower), QPointF(right, lower),
            QPointF(cell.center().x(), cell.bottom() - k)};
}

TEST(SevenSegmentCounterViewTest, EachDigitShowsLitSegmentsInInkAndUnlitAtOneTenth) {
    SevenSegmentCounterView view;
    const QString text = "0123456789";
    view.setText(text);
    const QImage image = test::renderView(view, QSize(230, 56));
    const auto layout = SevenSegmentCounterView::rowLayout(text, QSizeF(230, 56));
    for (int digit = 0; digit < 10; ++digit) {
        const auto centres = segmentCentres(layout.cells[std::size_t(digit)].rect);
        for (std::size_t segment = 0; segment < 7; ++segment) {
            const bool lit = litMasks[std::size_t(digit)][segment] == '1';
            EXPECT_TRUE(rgbNear(pixelAt(image, centres[segment].x(), centres[segment].y()),
                                lit ? qRgb(0, 0, 0) : inkOnPaper(0.1)))
                << "digit " << digit << " segment " << segment;
        }
        // Between the bars of the upper half the paper shows.
        const QRectF cell = layout.cells[std::size_t(digit)].rect;
        EXPECT_TRUE(rgbNear(pixelAt(image, cell.center().x(), cell.top() + cell.height() / 4), paperRgb()));
    }
    EXPECT_TRUE(rgbNear(image.pixel(1, 1), paperRgb()));
}

TEST(SevenSegmentCounterViewTest, ColonAndPointDotsOfTheDefaultText) {
    SevenSegmentCounterView view;
    EXPECT_EQ(view.text(), "00:00:00.00");
    const QImage image = test::renderView(view, QSize(230, 56));
    const auto layout = SevenSegmentCounterView::rowLayout(view.text(), QSizeF(230, 56));
    const double d = 4;
    for (std::size_t index : {2u, 5u, 8u}) {
        const QRectF cell = layout.cells[index].rect;
        const double x = cell.center().x();
        const double h = cell.height();
        const double mid = cell.center().y();
        if (layout.cells[index].character == ':') {
            EXPECT_TRUE(rgbNear(pixelAt(image, x, mid - h * 0.18 - d / 2), qRgb(0, 0, 0))) << index;
            EXPECT_TRUE(rgbNear(pixelAt(image, x, mid + h * 0.24 - d / 2), qRgb(0, 0, 0))) << index;
            EXPECT_TRUE(rgbNear(pixelAt(image, x, mid), paperRgb())) << index;
            EXPECT_TRUE(rgbNear(pixelAt(image, x, cell.bottom() - 3), paperRgb())) << index;
        } else {
            EXPECT_TRUE(rgbNear(pixelAt(image, x, cell.bottom() - 1 - d / 2), qRgb(0, 0, 0))) << index;
            EXPECT_TRUE(rgbNear(pixelAt(image, x, cell.bottom() - 1 - d - 2), paperRgb())) << index;
            EXPECT_TRUE(rgbNear(pixelAt(image, x, mid - h * 0.18 - d / 2), paperRgb())) << index;
        }
    }
}

TEST(SevenSegmentCounterViewTest, EmptyTextAndOtherPunctuationDrawOnlyPaper) {
    for (const char* text : {"", " - "}) {
        SevenSegmentCounterView view;
        view.setText(text);
        const QImage image = test::renderView(view, QSize(230, 56));
        bool allPaper = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                allPaper = allPaper && image.pixel(x, y) == paperRgb();
            }
        }
        EXPECT_TRUE(allPaper) << '"' << text << '"';
    }
}

} // namespace
} // namespace parvel
