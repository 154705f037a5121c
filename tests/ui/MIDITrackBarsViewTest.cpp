#include "ui/MIDITrackBarsView.h"

#include "PixelProbe.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace parvel {
namespace {

// In a 424-wide view: the frame is inset by 2, the lane area starts 26 further in and ends 6 before it.
constexpr double laneLeft = 28;
constexpr double laneWidth = 388;

// Lane j covers rows 10 + 8j to 14 + 8j whatever the height: lanes hang from the top of the frame.
double laneRow(int j) {
    return 11.5 + 8 * j;
}

std::vector<MIDITrackPhraseLane> fullLanes(int count) {
    std::vector<MIDITrackPhraseLane> lanes;
    for (int j = 0; j < count; ++j) {
        lanes.push_back({std::to_string(j + 1), {{0.0, 1.0}}});
    }
    return lanes;
}

bool hasPixelDarkerThan(const QImage& image, QRect area, QRgb reference) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGreen(image.pixel(x, y)) < qGreen(reference)) {
                return true;
            }
        }
    }
    return false;
}

TEST(MIDITrackBarsViewTest, PlaceholderShowsFrameAndCentredTextOnly) {
    MIDITrackBarsView view;
    const QImage image = test::renderView(view, QSize(424, 114));
    // The frame's 1-wide outline straddles x = 2 and y = 2.
    EXPECT_TRUE(rgbNear(image.pixel(1, 57), inkOnPaper(0.5), 3));
    EXPECT_TRUE(rgbNear(image.pixel(212, 112), inkOnPaper(0.5), 3));
    EXPECT_TRUE(rgbNear(image.pixel(0, 57), paperRgb()));
    // No cursor, dot, grid or lanes.
    EXPECT_FALSE(hasPixelDarkerThan(image, QRect(4, 4, 416, 40), paperRgb()));
    EXPECT_FALSE(hasPixelDarkerThan(image, QRect(4, 72, 416, 38), paperRgb()));
    // The text: in the middle band, never darker than ink at 0.35.
    EXPECT_TRUE(hasPixelDarkerThan(image, QRect(100, 45, 224, 24), paperRgb()));
    EXPECT_FALSE(hasPixelDarkerThan(image, QRect(4, 45, 416, 24), inkOnPaper(0.37)));
}

TEST(MIDITrackBarsViewTest, TrackCountGivesNumberedFaintStrips) {
    MIDITrackBarsView view;
    view.setTrackCount(3);
    const QImage image = test::renderView(view, QSize(424, 114));
    for (int j = 0; j < 3; ++j) {
        EXPECT_TRUE(rgbNear(pixelAt(image, 100, laneRow(j)), inkOnPaper(0.12))) << j;
        EXPECT_TRUE(rgbNear(pixelAt(image, 410, laneRow(j)), inkOnPaper(0.12))) << j;
        EXPECT_TRUE(rgbNear(pixelAt(image, 100, laneRow(j) + 4), paperRgb())) << j;
        // The label in the column left of the lane area, its lower edge one above the lane's.
        EXPECT_TRUE(hasPixelDarkerThan(image, QRect(5, 4 + 8 * j, 12, 9), inkOnPaper(0.2))) << j;
    }
    EXPECT_TRUE(rgbNear(pixelAt(image, 100, laneRow(3)), paperRgb()));
    // The grid: faint lines at tenths of the lane area.
    for (int k = 1; k <= 9; ++k) {
        const QRgb line = pixelAt(image, laneLeft + laneWidth * k / 10, 80);
        EXPECT_LT(qGreen(line), qGreen(paperRgb())) << k;
        EXPECT_GE(qGreen(line), qGreen(inkOnPaper(0.16)) - 1) << k;
    }
    EXPECT_TRUE(rgbNear(pixelAt(image, laneLeft + laneWidth * 0.15, 80), paperRgb()));
}

TEST(MIDITrackBarsViewTest, LanesHangFromTheTopAndStopAtTheFrame) {
    struct Case {
        int height;
        int drawn;
        double probeBelowLastRow; // a row of the first left-out lane still inside the view
    };
    const Case cases[] = {{114, 13, -1}, {117, 13, 116.5}, {118, 13, 114.5}, {122, 14, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(MIDITrackBarsView::visibleLaneCapacity(c.height), c.drawn);
        MIDITrackBarsView view;
        view.setLanes(fullLanes(20));
        const QImage image = test::renderView(view, QSize(424, c.height));
        for (int j = 0; j < c.drawn; ++j) {
            // Alternate lanes alternate their ink.
            EXPECT_TRUE(rgbNear(pixelAt(image, 100, laneRow(j)), inkOnPaper(j % 2 == 0 ? 0.82 : 0.52))) << j;
            if (laneRow(j) + 4 < c.height - 3) { // clear of the frame's bottom edge
                EXPECT_TRUE(rgbNear(pixelAt(image, 100, laneRow(j) + 4), paperRgb())) << j;
            }
        }
        if (c.probeBelowLastRow > 0) {
            EXPECT_TRUE(rgbNear(pixelAt(image, 100, c.probeBelowLastRow), paperRgb()));
        }
    }
}

TEST(MIDITrackBarsViewTest, ShortReversedAndOutOfRangePhrases) {
    struct Case {
        const char* name;
        double start;
        double end;
        double inkedFrom; // x range that the bar covers
        double inkedTo;
    };
    const Case cases[] = {
        {"stretch", 0.25, 0.5, laneLeft + 97, laneLeft + 194},
        {"empty", 0.5, 0.5, laneLeft + 194, laneLeft + 196},
        {"reversed", 0.7, 0.3, laneLeft + 271.6, laneLeft + 273.6},
        {"past the end", 1.2, 1.5, laneLeft + 388, laneLeft + 390},
        {"before the start", -0.5, 0.25, laneLeft, laneLeft + 97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDITrackBarsView view;
        view.setLanes({{"1", {{c.start, c.end}}}});
        view.setProgress(0.95);
        const QImage image = test::renderView(view, QSize(424, 114));
        const double mid = (c.inkedFrom + c.inkedTo) / 2;
        // A 2-wide bar is a pill with no fully covered pixel; it still carries most of the ink.
        const QRgb centre = pixelAt(image, mid - 0.5, 12);
        EXPECT_LT(qGreen(centre), qGreen(inkOnPaper(0.5))) << qGreen(centre);
        EXPECT_TRUE(rgbNear(pixelAt(image, c.inkedFrom - 1.5, 12), paperRgb()));
        EXPECT_TRUE(rgbNear(pixelAt(image, c.inkedTo + 1, 12), paperRgb()));
        if (c.inkedTo - c.inkedFrom > 4) {
            EXPECT_TRUE(rgbNear(centre, inkOnPaper(0.82)));
        }
    }
}

TEST(MIDITrackBarsViewTest, CursorLineAndDot) {
    MIDITrackBarsView view;
    view.setTrackCount(1);
    const double cursorX = 222.5; // centred on a pixel column: progress 194.5 / 388
    view.setProgress((cursorX - laneLeft) / laneWidth);
    const QImage image = test::renderView(view, QSize(424, 114));
    EXPECT_TRUE(rgbNear(pixelAt(image, cursorX, 60), qRgb(0, 0, 0)));
    EXPECT_TRUE(rgbNear(pixelAt(image, cursorX, 110), qRgb(0, 0, 0)));
    EXPECT_TRUE(rgbNear(pixelAt(image, cursorX - 2, 60), paperRgb()));
    // The dot: a 7-wide circle from y = 3 to 10, centred on the line.
    EXPECT_TRUE(rgbNear(pixelAt(image, cursorX - 2, 6.5), qRgb(0, 0, 0)));
    EXPECT_TRUE(rgbNear(pixelAt(image, cursorX + 2, 6.5), qRgb(0, 0, 0)));
    EXPECT_TRUE(rgbNear(pixelAt(image, cursorX - 5, 6.5), paperRgb()));
    EXPECT_TRUE(rgbNear(pixelAt(image, cursorX - 2, 20), paperRgb()));
}

TEST(MIDITrackBarsViewTest, ProgressIsClampedToTheLaneArea) {
    const auto draw = [](double progress) {
        MIDITrackBarsView view;
        view.setTrackCount(2);
        view.setProgress(progress);
        return test::renderView(view, QSize(424, 114));
    };
    EXPECT_EQ(draw(-0.5), draw(0));
    EXPECT_EQ(draw(std::numeric_limits<double>::quiet_NaN()), draw(0));
    EXPECT_EQ(draw(3), draw(1));
    EXPECT_NE(draw(0.5), draw(0));
}

} // namespace
} // namespace parvel
