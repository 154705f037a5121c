#include "ui/BlackLEDActivityView.h"

#include "PixelProbe.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace parvel {
namespace {

TEST(BlackLEDActivityViewTest, BarsOfTheWindowLayout) {
    const auto resting = BlackLEDActivityView::bars(QSizeF(80.84, 18), false, 0);
    ASSERT_EQ(resting.size(), 18u);
    const double gap = 80.84 / 60;
    const double width = (80.84 - 17 * gap) / 18;
    EXPECT_NEAR(width, 3.2186, 1e-4);
    for (std::size_t i = 0; i < resting.size(); ++i) {
        EXPECT_NEAR(resting[i].rect.left(), (gap + width) * double(i), 1e-9);
        EXPECT_DOUBLE_EQ(resting[i].rect.height(), 4);  // 14 × 0.18 is below the floor
        EXPECT_DOUBLE_EQ(resting[i].rect.bottom(), 16); // standing 2 above the bottom edge
        EXPECT_DOUBLE_EQ(resting[i].alpha, 0.12);
    }
    EXPECT_NEAR(resting.back().rect.right(), 80.84, 1e-9);

    // Phase 3: bar i shows pattern[(i + 3) mod 7] eighths of 14, never below 4 high nor 0.35 alpha.
    const auto animated = BlackLEDActivityView::bars(QSizeF(80.84, 18), true, 3);
    const double heights[] = {7, 12.25, 5.25, 10.5, 4, 8.75, 14};
    const double alphas[] = {0.5, 0.875, 0.375, 0.75, 0.35, 0.625, 1.0};
    for (std::size_t i = 0; i < animated.size(); ++i) {
        EXPECT_DOUBLE_EQ(animated[i].rect.height(), heights[i % 7]) << i;
        EXPECT_DOUBLE_EQ(animated[i].alpha, alphas[i % 7]) << i;
        EXPECT_DOUBLE_EQ(animated[i].rect.bottom(), 16);
    }
}

TEST(BlackLEDActivityViewTest, RestingAndAnimatedPixels) {
    BlackLEDActivityView view;
    const QImage resting = test::renderView(view, QSize(81, 18));
    const auto restingBars = BlackLEDActivityView::bars(QSizeF(81, 18), false, 0);
    for (const auto& bar : restingBars) {
        const double x = bar.rect.center().x();
        EXPECT_TRUE(rgbNear(pixelAt(resting, x, 14), inkOnPaper(0.12)));
        EXPECT_TRUE(rgbNear(pixelAt(resting, x, 11), paperRgb()));
        EXPECT_TRUE(rgbNear(pixelAt(resting, x, 16.5), paperRgb()));
    }
    // The gaps (1.35 wide) show paper wherever one holds a whole pixel column.
    int clearGaps = 0;
    for (std::size_t i = 0; i + 1 < restingBars.size(); ++i) {
        const double column = std::floor(restingBars[i].rect.right()) + 1;
        if (column + 1 <= restingBars[i + 1].rect.left()) {
            EXPECT_TRUE(rgbNear(pixelAt(resting, column, 14), paperRgb())) << i;
            ++clearGaps;
        }
    }
    EXPECT_GT(clearGaps, 3);

    view.setAnimating(true);
    for (int step = 0; step < 5; ++step) {
        view.advance();
    }
    ASSERT_EQ(view.phase(), 5);
    const QImage animated = test::renderView(view, QSize(81, 18));
    const auto bars = BlackLEDActivityView::bars(QSizeF(81, 18), true, 5);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const QRectF bar = bars[i].rect;
        EXPECT_TRUE(rgbNear(pixelAt(animated, bar.center().x(), bar.top() + 1), inkOnPaper(bars[i].alpha)))
            << i;
        EXPECT_TRUE(
            rgbNear(pixelAt(animated, bar.center().x(), bar.bottom() - 0.5), inkOnPaper(bars[i].alpha)))
            << i;
        if (bar.top() >= 2) {
            EXPECT_TRUE(rgbNear(pixelAt(animated, bar.center().x(), bar.top() - 1), paperRgb())) << i;
        }
    }
}

TEST(BlackLEDActivityViewTest, TimerExistsOnlyWhileAnimating) {
    BlackLEDActivityView view;
    EXPECT_EQ(view.timer(), nullptr);

    view.setAnimating(true);
    const QTimer* timer = view.timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 80);
    view.setAnimating(true);
    EXPECT_EQ(view.timer(), timer);
    EXPECT_EQ(view.phase(), 0); // the first step comes with the first tick

    for (int step = 1; step <= 8; ++step) {
        view.advance();
        EXPECT_EQ(view.phase(), step % 7);
    }

    view.setAnimating(false);
    EXPECT_EQ(view.timer(), nullptr);
    EXPECT_EQ(view.phase(), 0);
    EXPECT_FALSE(view.isAnimating());
    view.setAnimating(false);
    EXPECT_EQ(view.timer(), nullptr);
}

TEST(BlackLEDActivityViewTest, TimerTickAdvancesOnePhase) {
    BlackLEDActivityView view;
    view.setAnimating(true);
    QEventLoop loop;
    QObject::connect(view.timer(), &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(view.phase(), 1);
}

} // namespace
} // namespace parvel
