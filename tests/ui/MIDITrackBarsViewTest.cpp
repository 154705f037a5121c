#include "ui/MIDITrackBarsView.h"

#include "PixelProbe.h"
#include "loader/ParvelFileLoader.h"
#include "ui/RetroTheme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <variant>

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

std::vector<MIDITrackPhraseLane> demoSongLanes() {
    const ParvelLoadOutcome outcome = ParvelFileLoader::load(PARVEL_TEST_DEMO_SONG);
    const auto* loaded = std::get_if<ParvelLoadedFile>(&outcome);
    return loaded ? loaded->info.timelineLanes : std::vector<MIDITrackPhraseLane>{};
}

// The first pixel at which two pictures differ, for the failure message.
::testing::AssertionResult samePixels(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is #" << std::hex << actual.pixel(x, y)
                       << ", expected #" << expected.pixel(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The drawing as it was before phrases were merged and the view kept a picture: one rounded path
// filled per phrase, everything drawn on every paint.
class OneBarPerPhrase : public QWidget {
    Q_OBJECT

public:
    OneBarPerPhrase(std::vector<MIDITrackPhraseLane> lanes, int trackCount, double progress)
        : lanes_(std::move(lanes)), progress_(progress) {
        for (int number = 1; number <= trackCount && lanes_.empty(); ++number) {
            numbered_.push_back({std::to_string(number), {}});
        }
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        const auto inkAt = [](double alpha) {
            QColor colour = RetroTheme::ink();
            colour.setAlphaF(float(alpha));
            return colour;
        };
        const auto inkPen = [&](double alpha, double width) {
            QPen pen(inkAt(alpha), width);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            return pen;
        };
        const auto unitClamp = [](double value) {
            return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
        };
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double H = height();
        painter.fillRect(rect(), RetroTheme::paper());
        const QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(inkPen(1, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        const std::vector<MIDITrackPhraseLane>& lanes = lanes_.empty() ? numbered_ : lanes_;
        const double areaLeft = frame.left() + 22 + 4;
        const double span = std::max(frame.right() - areaLeft - 6, 1.0);
        QPainterPath grid;
        for (int k = 1; k <= 9; ++k) {
            const double x = areaLeft + span * k / 10;
            grid.moveTo(x, frame.top());
            grid.lineTo(x, frame.bottom());
        }
        painter.strokePath(grid, inkPen(0.16, 0.5));
        const double frameTopUp = H - frame.top();
        const double frameBottomUp = H - frame.bottom();
        const QFontMetricsF labelMetrics(RetroTheme::laneLabel());
        painter.setFont(RetroTheme::laneLabel());
        for (std::size_t j = 0; j < lanes.size(); ++j) {
            const double yUp = frameTopUp - 4 - 8 * double(j + 1);
            if (yUp < frameBottomUp + 2) {
                break;
            }
            const double top = H - yUp - 4;
            painter.setPen(inkAt(0.55));
            painter.drawText(QPointF(frame.left() + 3, H - (yUp + 1) - labelMetrics.descent()),
                             QString::fromStdString(lanes[j].label));
            if (lanes[j].phrases.empty()) {
                painter.fillRect(QRectF(areaLeft, top, span, 4), inkAt(0.12));
                continue;
            }
            const QColor fill = inkAt(j % 2 == 0 ? 0.82 : 0.52);
            for (const auto& [start, end] : lanes[j].phrases) {
                const double s = unitClamp(start);
                const double e = std::min(std::isnan(end) ? s : std::max(end, s), 1.0);
                QPainterPath bar;
                bar.addRoundedRect(QRectF(areaLeft + span * s, top, std::max(span * (e - s), 2.0), 4), 2, 2);
                painter.fillPath(bar, fill);
            }
        }
        const double x = areaLeft + span * unitClamp(progress_);
        painter.setPen(inkPen(1, 1.5));
        painter.drawLine(QPointF(x, frame.bottom()), QPointF(x, frame.top()));
        QPainterPath dot;
        dot.addEllipse(QRectF(x - 3.5, H - (frameTopUp - 8) - 7, 7, 7));
        painter.fillPath(dot, RetroTheme::ink());
    }

private:
    std::vector<MIDITrackPhraseLane> lanes_;
    std::vector<MIDITrackPhraseLane> numbered_;
    double progress_;
};

// Collects the regions of the paint events a widget gets.
class PaintRecorder : public QObject {
    Q_OBJECT

public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return QObject::eventFilter(watched, event);
    }
};

double area(const QRegion& region) {
    double pixels = 0;
    for (const QRect& rect : region) {
        pixels += double(rect.width()) * rect.height();
    }
    return pixels;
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

// Wherever phrases start at least a pixel apart nothing is merged, and the picture with the cursor
// over it is the drawing of one bar per phrase: the demo song looks as it always did.
TEST(MIDITrackBarsViewTest, MergedDrawingEqualsOneBarPerPhraseWherePhrasesAreAPixelApart) {
    const std::vector<MIDITrackPhraseLane> demo = demoSongLanes();
    ASSERT_EQ(demo.size(), 4u);
    std::vector<MIDITrackPhraseLane> staggered;
    for (int j = 0; j < 20; ++j) {
        const double offset = 0.03 * j;
        staggered.push_back(
            {std::to_string(j + 1),
             {{offset, offset + 0.22}, {0.4 + offset / 2, 0.55 + offset / 2}, {0.8, 0.8 + 0.01 * j}}});
    }
    // Phrases as the analysis makes them for a busy song: each ends a hundredth of the song after its
    // last note, so many overlap the next one, which then shows darker.
    std::vector<MIDITrackPhraseLane> busy;
    for (int j = 0; j < 8; ++j) {
        MIDITrackPhraseLane lane{std::to_string(j + 2), {}};
        for (double start = 0.004 * j; start < 1; start += 0.011 + 0.003 * ((j + int(start * 97)) % 5)) {
            lane.phrases.emplace_back(start, std::min(start + 0.01 + 0.004 * (int(start * 31) % 4), 1.0));
        }
        busy.push_back(std::move(lane));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pixel = 1.0 / laneWidth;
    const std::vector<MIDITrackPhraseLane> odd = {
        {"1", {{-0.5, 0.2}, {0.3, 0.3}, {0.5, 0.4}, {1.2, 1.5}}},
        {"2", {{nan, 0.1}, {0.2, nan}, {0.6, 0.6 + pixel}, {0.6 + 1.01 * pixel, 0.7}}},
        {"3", {{0.9, 0.95}, {0.5, 0.6}, {0.1, 0.2}}}, // out of order, none overlapping
        {"4", {}},
        {"12345", {{0.0, 0.3}, {0.31, 0.5}}}, // a label wider than its column runs under the bars
    };
    struct Case {
        const char* name;
        std::vector<MIDITrackPhraseLane> lanes;
        int trackCount;
        QSize size;
        std::vector<double> progress;
    };
    const Case cases[] = {
        {"demo song", demo, 5, QSize(424, 114), {0, 0.5, 0.37, 1}},
        {"demo song, narrower and taller", demo, 5, QSize(300, 122), {0.123}},
        {"staggered", staggered, 20, QSize(424, 114), {0.3}},
        {"staggered, taller", staggered, 20, QSize(424, 122), {0.3}},
        {"busy", busy, 9, QSize(424, 118), {0.02, 0.9}},
        {"odd phrases", odd, 4, QSize(424, 114), {nan, 0.61}},
        {"numbered lanes", {}, 3, QSize(424, 114), {0, 0.5}},
    };
    for (const Case& c : cases) {
        for (const double progress : c.progress) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(progress));
            MIDITrackBarsView view;
            view.setTrackCount(c.trackCount);
            view.setLanes(c.lanes);
            view.setProgress(progress);
            OneBarPerPhrase reference(c.lanes, c.trackCount, progress);
            EXPECT_TRUE(samePixels(test::renderView(view, c.size), test::renderView(reference, c.size)));
        }
    }
}

// However many phrases a lane has, it draws at most a bar per pixel of its width: phrases starting less
// than a pixel after the one before join its bar, which then covers them all.
TEST(MIDITrackBarsViewTest, HugePhraseCountsDrawAtMostOneBarPerPixel) {
    const auto spread = [](int count, double from, double to, double length) {
        std::vector<std::pair<double, double>> phrases;
        for (int k = 0; k < count; ++k) {
            const double start = from + (to - from) * k / count;
            phrases.emplace_back(start, start + length);
        }
        return phrases;
    };
    std::vector<std::pair<double, double>> shuffled = spread(200'000, 0, 1, 0);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const double lastOfSpread = laneLeft + laneWidth * 199'999 / 200'000;
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> phrases;
        std::size_t bars;
        double firstLeft;
        double lastRight;
    };
    const Case cases[] = {
        {"a million, in order", spread(1'000'000, 0.1, 0.8, 0.01), 1, laneLeft + laneWidth * 0.1,
         laneLeft + laneWidth * 0.81},
        {"one every half pixel", spread(776, 0, 1, 0), 1, laneLeft, laneLeft + laneWidth - 0.5 + 2},
        {"two hundred thousand, shuffled", shuffled, 1, laneLeft, lastOfSpread + 2},
        {"one every 1.01 pixels", spread(384, 0, 384 * 1.01 / laneWidth, 0), 384, laneLeft,
         laneLeft + 383 * 1.01 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDITrackBarsView view;
        view.setLanes({{"1", c.phrases}, {"2", c.phrases}});
        // A merged bar is one fill in the lane's ink, not thousands stacked up to black.
        const QImage image = test::renderView(view, QSize(424, 114));
        if (c.bars == 1) {
            const double middle = (c.firstLeft + c.lastRight) / 2 + 5; // clear of the grid
            EXPECT_TRUE(rgbNear(pixelAt(image, middle, laneRow(0)), inkOnPaper(0.82)));
            EXPECT_TRUE(rgbNear(pixelAt(image, middle, laneRow(1)), inkOnPaper(0.52)));
        }
        ASSERT_EQ(view.laneBars().size(), 2u);
        const std::vector<MIDITrackBarsView::Bar>& bars = view.laneBars()[0];
        ASSERT_EQ(bars.size(), c.bars);
        EXPECT_NEAR(bars.front().left, c.firstLeft, 1e-9);
        EXPECT_NEAR(bars.back().left + bars.back().width, c.lastRight, 0.01);
    }

    // Only the lanes that fit are merged, each within the bound; a new size merges them again.
    MIDITrackBarsView view;
    view.setLanes(std::vector<MIDITrackPhraseLane>(16, {"9", spread(100'000, 0, 1, 0.0001)}));
    for (const int width : {424, 224}) {
        SCOPED_TRACE(width);
        // The lane area ends 8 before the edge; the last phrase is a 2-wide bar at its end.
        const double lastRight = width - 8 + 2;
        (void)test::renderView(view, QSize(width, 114));
        ASSERT_EQ(view.laneBars().size(), 13u);
        for (const auto& bars : view.laneBars()) {
            EXPECT_LE(bars.size(), std::size_t(width - 36) + 1);
            EXPECT_NEAR(bars.back().left + bars.back().width, lastRight, 0.01);
        }
    }
}

// A step of the cursor repaints the columns it leaves and the ones it enters, not the view, and what
// they show then is what a whole repaint shows.
TEST(MIDITrackBarsViewTest, MovingTheCursorRepaintsOnlyWhereItWasAndWhereItIs) {
    MIDITrackBarsView view;
    view.resize(424, 114);
    view.setTrackCount(5);
    view.setLanes(demoSongLanes());
    view.setProgress(0.25);
    view.show();
    QApplication::processEvents();
    const QImage before = test::renderView(view, QSize(424, 114));
    PaintRecorder recorder;
    view.installEventFilter(&recorder);

    view.setProgress(0.5);
    QApplication::processEvents();
    ASSERT_EQ(recorder.regions.size(), 1u);
    const QRegion painted = recorder.regions.front();
    EXPECT_LE(area(painted), 2 * 11 * 114);
    const double from = laneLeft + laneWidth * 0.25;
    const double to = laneLeft + laneWidth * 0.5;
    for (const double x : {from - 4, from, from + 4, to - 4, to, to + 4}) {
        EXPECT_TRUE(painted.contains(QPoint(int(std::floor(x)), 57))) << x;
    }
    EXPECT_FALSE(painted.contains(QPoint(int(laneLeft + laneWidth * 0.75), 57)));
    QImage stepped = before;
    // Rendering starts at the offset with the region's top left corner.
    view.render(&stepped, painted.boundingRect().topLeft(), painted);
    EXPECT_TRUE(samePixels(stepped, test::renderView(view, QSize(424, 114))));

    // A position that puts the cursor where it is repaints nothing; neither does any without lanes.
    recorder.regions.clear();
    view.setProgress(0.5);
    view.setProgress(std::numeric_limits<double>::quiet_NaN());
    view.setProgress(-1);
    QApplication::processEvents();
    EXPECT_EQ(recorder.regions.size(), 1u); // the step to 0
    recorder.regions.clear();
    view.setProgress(0);
    view.setLanes({});
    view.setTrackCount(0);
    QApplication::processEvents();
    recorder.regions.clear();
    view.setProgress(0.7);
    QApplication::processEvents();
    EXPECT_TRUE(recorder.regions.empty());
    view.removeEventFilter(&recorder);
}

} // namespace
} // namespace parvel

#include "MIDITrackBarsViewTest.moc"
