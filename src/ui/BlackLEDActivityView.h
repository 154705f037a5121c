#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QTimer;

namespace parvel {

// Eighteen black bars that ripple through a fixed pattern while animating (playing or loading) and
// rest as a dim, even row otherwise. The 80 ms timer exists only while animating, owned by the view.
// Lives in its parent's tree and sends nothing; main thread only.
class BlackLEDActivityView : public QWidget {
    Q_OBJECT

public:
    // One bar, in the widget's own (top-down) coordinates, with its ink alpha.
    struct Bar {
        QRectF rect;
        double alpha = 0;
    };

    static constexpr int barCount = 18;
    static constexpr int stepMilliseconds = 80;
    // Levels in eighths of the full bar height.
    static constexpr std::array<int, 7> pattern = {2, 5, 8, 4, 7, 3, 6};

    explicit BlackLEDActivityView(QWidget* parent = nullptr);
    ~BlackLEDActivityView() override;

    [[nodiscard]] bool isAnimating() const { return isAnimating_; }
    // True starts the timer unless it runs (no redraw until its first tick); false drops the timer,
    // returns to phase 0 and redraws.
    void setAnimating(bool animating);

    // One animation step: the timer's action.
    void advance();
    [[nodiscard]] int phase() const { return phase_; }
    [[nodiscard]] const QTimer* timer() const { return timer_.get(); }

    [[nodiscard]] static std::vector<Bar> bars(QSizeF size, bool animating, int phase);

    [[nodiscard]] QSize sizeHint() const override { return {81, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isAnimating_ = false;
    std::unique_ptr<QTimer> timer_;
    int phase_ = 0;
};

} // namespace parvel
