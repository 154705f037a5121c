#pragma once

#include <QWidget>

#include <functional>

namespace parvel {

// The position bar: a track with the played part filled, a handle at the position and nine ticks above.
// A click or drag on it asks, through onSeek, for the time under the pointer.
class RetroTimelineView : public QWidget {
    Q_OBJECT
public:
    // The track's inset from each side.
    static constexpr int trackInset = 12;

    explicit RetroTimelineView(QWidget* parent = nullptr);

    [[nodiscard]] double duration() const { return duration_; }
    [[nodiscard]] double position() const { return position_; }
    // A duration not above 0 shows only the empty track and ignores the mouse.
    void setDuration(double seconds);
    void setPosition(double seconds);

    // Called synchronously, with a time in seconds, on every press and drag while there is a duration.
    std::function<void(double seconds)> onSeek;

    [[nodiscard]] QSize sizeHint() const override { return {424, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seek(double x);

    double duration_ = 0;
    double position_ = 0;
};

} // namespace parvel
