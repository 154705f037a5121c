#include "LogCapture.h"
#include "PixelProbe.h"

#include "ui/RetroTheme.h"
#include "ui/RetroTimelineView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace parvel {
namespace {

const QSize timelineSize(424, 40);

QImage render(RetroTimelineView& view) {
    return test::renderView(view, timelineSize);
}

void mouse(QWidget& view, QEvent::Type type, double x, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at(x, 20);
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, view.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

struct Probe {
    int x, y;
    QRgb expected;
};

void expectPixels(const QImage& image, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        EXPECT_TRUE(rgbNear(image.pixel(p.x, p.y), p.expected)) << "at " << p.x << "," << p.y;
    }
}

// In a 424 x 40 view the track is x 12..412, y 17..23 (outline pixels on columns 12 and 412, rows 17 and
// 23); ticks stand on columns 12 + 50 i from row 3 to row 13; the handle is 10 x 24 from row 8.
TEST(RetroTimelineViewTest, WithoutDurationOnlyTheTrackOutlineIsDrawn) {
    RetroTimelineView timeline;
    timeline.setPosition(30);
    const QRgb paper = RetroTheme::paper().rgb();
    const QRgb ink = RetroTheme::ink().rgb();
    expectPixels(render(timeline), {{0, 0, paper},
                                    {12, 20, ink},
                                    {412, 20, ink},
                                    {200, 17, ink},
                                    {200, 23, ink},
                                    {60, 20, paper},
                                    {62, 8, paper},
                                    {110, 10, paper},
                                    {11, 20, paper},
                                    {413, 20, paper}});
}

TEST(RetroTimelineViewTest, FillHandleAndTicksFollowTheProgress) {
    const QRgb paper = RetroTheme::paper().rgb();
    const QRgb panel = RetroTheme::panel().rgb();
    const QRgb ink = RetroTheme::ink().rgb();
    const QRgb fill = RetroTheme::activeFill().rgb();
    struct Case {
        const char* name;
        double position;
        std::vector<Probe> probes;
    };
    const std::vector<Probe> ticks = {{12, 4, ink},  {62, 4, ink},   {62, 12, ink},  {212, 8, ink},
                                      {412, 8, ink}, {63, 8, paper}, {62, 1, paper}, {62, 15, paper}};
    const Case cases[] = {
        // p = 0.25: fill to column 111, handle columns 107..117 centred on 112.
        {"a quarter",
         50,
         {{60, 20, fill},
          {105, 21, fill},
          {120, 20, paper},
          {300, 20, paper},
          {300, 23, ink},
          {107, 20, ink},
          {117, 20, ink},
          {112, 8, ink},
          {112, 32, ink},
          {110, 10, panel},
          {114, 30, panel},
          {106, 9, paper},
          {118, 9, paper},
          {110, 33, paper}}},
        // Beyond the end: full fill, handle at the right end.
        {"past the end",
         500,
         {{60, 20, fill}, {400, 20, fill}, {407, 20, ink}, {410, 20, panel}, {417, 20, ink}}},
        // Before the start: no fill, handle at the left end.
        {"negative", -5, {{7, 20, ink}, {10, 20, panel}, {17, 20, ink}, {30, 20, paper}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetroTimelineView timeline;
        timeline.setDuration(200);
        timeline.setPosition(c.position);
        const QImage image = render(timeline);
        expectPixels(image, c.probes);
        expectPixels(image, ticks);
    }
}

TEST(RetroTimelineViewTest, ClickSeeksToTheTimeUnderThePointer) {
    struct Case {
        double x;
        double seconds;
    };
    // W = 424: the track spans x 12 to 412.
    const Case cases[] = {{0, 0},       {12, 0},    {112, 50},  {212, 100},
                          {311, 149.5}, {412, 200}, {424, 200}, {-30, 0}};
    for (const Case& c : cases) {
        RetroTimelineView timeline;
        timeline.resize(timelineSize);
        timeline.setDuration(200);
        std::vector<double> seeks;
        QObject::connect(&timeline, &RetroTimelineView::seekRequested, &timeline,
                         [&seeks](double seconds) { seeks.push_back(seconds); });
        mouse(timeline, QEvent::MouseButtonPress, c.x);
        ASSERT_EQ(seeks.size(), 1u) << "x " << c.x;
        EXPECT_DOUBLE_EQ(seeks.front(), c.seconds) << "x " << c.x;
    }
}

TEST(RetroTimelineViewTest, EveryDragEventSeeksAgainAndReleaseDoesNot) {
    RetroTimelineView timeline;
    timeline.resize(timelineSize);
    timeline.setDuration(400);
    std::vector<double> seeks;
    QObject::connect(&timeline, &RetroTimelineView::seekRequested, &timeline,
                     [&seeks](double seconds) { seeks.push_back(seconds); });
    mouse(timeline, QEvent::MouseButtonPress, 12);
    mouse(timeline, QEvent::MouseMove, 112);
    mouse(timeline, QEvent::MouseMove, 212);
    mouse(timeline, QEvent::MouseButtonRelease, 312);
    mouse(timeline, QEvent::MouseButtonPress, 312, Qt::RightButton);
    EXPECT_EQ(seeks, (std::vector<double>{0, 100, 200}));
}

TEST(RetroTimelineViewTest, SeekLogLineIsWrittenAfterItsReceiversOwn) {
    test::LogCapture log;
    RetroTimelineView timeline;
    timeline.resize(timelineSize);
    timeline.setDuration(200);
    QObject::connect(&timeline, &RetroTimelineView::seekRequested, &timeline, [](double) {
        ParvelBetaLog::shared().userAction("Timeline requested seek to 00:00:50.00",
                                           "MainViewController.timeline.onSeek");
    });
    mouse(timeline, QEvent::MouseButtonPress, 112);
    mouse(timeline, QEvent::MouseMove, 212);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "User Action: Timeline requested seek to 00:00:50.00 | MainViewController.timeline.onSeek",
                  "User Action: Timeline requested seek to 00:00:50.00 | MainViewController.timeline.onSeek",
                  "User Action: Moved timeline seek handle | RetroTimelineView.seek(from:)",
                  "User Action: Moved timeline seek handle | RetroTimelineView.seek(from:)",
              }));
}

TEST(RetroTimelineViewTest, WithoutAReceiverTheMoveIsStillLogged) {
    test::LogCapture log;
    RetroTimelineView timeline;
    timeline.resize(timelineSize);
    timeline.setDuration(200);
    mouse(timeline, QEvent::MouseButtonPress, 112);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "User Action: Moved timeline seek handle | RetroTimelineView.seek(from:)"}));
}

TEST(RetroTimelineViewTest, WithoutDurationClicksAndDragsDoNothing) {
    test::LogCapture log;
    RetroTimelineView timeline;
    timeline.resize(timelineSize);
    int seeks = 0;
    QObject::connect(&timeline, &RetroTimelineView::seekRequested, &timeline, [&seeks](double) { ++seeks; });
    mouse(timeline, QEvent::MouseButtonPress, 112);
    mouse(timeline, QEvent::MouseMove, 212);
    EXPECT_EQ(seeks, 0);
    EXPECT_TRUE(log.lines().empty());
}

// With the focus, the keys seek like a slider: arrows by 5 seconds, the page keys by one tick interval (an
// eighth of the song), Home and End to its ends; never beyond them.
TEST(RetroTimelineViewTest, KeysSeekFromThePositionAndStayWithinTheSong) {
    struct Case {
        Qt::Key key;
        double from;
        double seconds;
    };
    const Case cases[] = {{Qt::Key_Right, 20, 25},  {Qt::Key_Up, 20, 25},       {Qt::Key_Left, 20, 15},
                          {Qt::Key_Down, 20, 15},   {Qt::Key_Left, 3, 0},       {Qt::Key_Right, 78, 80},
                          {Qt::Key_PageUp, 20, 30}, {Qt::Key_PageDown, 20, 10}, {Qt::Key_PageDown, 4, 0},
                          {Qt::Key_Home, 50, 0},    {Qt::Key_End, 50, 80},      {Qt::Key_Right, 95, 80},
                          {Qt::Key_Left, -7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " from " + std::to_string(c.from));
        test::LogCapture log;
        RetroTimelineView timeline;
        timeline.resize(timelineSize);
        timeline.setDuration(80);
        timeline.setPosition(c.from);
        std::vector<double> seeks;
        QObject::connect(&timeline, &RetroTimelineView::seekRequested, &timeline,
                         [&seeks](double seconds) { seeks.push_back(seconds); });
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(&timeline, &press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_EQ(seeks, std::vector<double>{c.seconds});
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "User Action: Moved timeline seek handle | RetroTimelineView.seek(from:)"}));
    }
}

TEST(RetroTimelineViewTest, KeysWithoutDurationOrWithModifiersDoNotSeek) {
    test::LogCapture log;
    RetroTimelineView timeline;
    timeline.resize(timelineSize);
    std::vector<double> seeks;
    QObject::connect(&timeline, &RetroTimelineView::seekRequested, &timeline,
                     [&seeks](double seconds) { seeks.push_back(seconds); });
    EXPECT_EQ(timeline.focusPolicy(), Qt::StrongFocus);
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_End}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&timeline, &press);
    }
    timeline.setDuration(80);
    QKeyEvent withControl(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    QApplication::sendEvent(&timeline, &withControl);
    EXPECT_FALSE(withControl.isAccepted());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&timeline, &space);
    EXPECT_FALSE(space.isAccepted());
    EXPECT_TRUE(seeks.empty());
    EXPECT_TRUE(log.lines().empty());
}

// A focus the keyboard moved there shows as a dotted frame one pixel inside the edge; a focus that came
// otherwise (the window's first, a click) leaves the picture as it was.
TEST(RetroTimelineViewTest, OnlyAKeyboardFocusShowsAndItLeavesTheTrackHandleAndTicksAlone) {
    QWidget window;
    window.resize(timelineSize.width(), timelineSize.height() + 20);
    auto* timeline = new RetroTimelineView(&window);
    timeline->setGeometry(QRect(QPoint(0, 0), timelineSize));
    timeline->setDuration(200);
    timeline->setPosition(50);
    window.show();
    QApplication::setActiveWindow(&window);
    const QImage unfocused = render(*timeline);

    timeline->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(timeline->hasFocus());
    EXPECT_EQ(render(*timeline), unfocused);

    // Tab from a neighbour, as a keyboard moves the focus.
    auto* before = new QWidget(&window);
    before->setFocusPolicy(Qt::StrongFocus);
    before->setGeometry(0, timelineSize.height(), 20, 20);
    before->show();
    QWidget::setTabOrder(before, timeline);
    before->setFocus(Qt::MouseFocusReason);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(before, &tab);
    ASSERT_TRUE(timeline->hasFocus());
    ASSERT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange));
    const QImage focused = render(*timeline);
    int framePixels = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const bool frame = (x == 1 || x == focused.width() - 2) && y >= 1 && y <= focused.height() - 2;
            const bool frameRow = (y == 1 || y == focused.height() - 2) && x >= 1 && x <= focused.width() - 2;
            if (frame || frameRow) {
                framePixels += focused.pixel(x, y) != unfocused.pixel(x, y) ? 1 : 0;
            } else {
                ASSERT_EQ(focused.pixel(x, y), unfocused.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(framePixels, 250); // a dot every third pixel round the frame
}

} // namespace
} // namespace parvel
