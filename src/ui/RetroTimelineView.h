#pragma once

#include <QWidget>

class QPainter;

namespace parvel {

// The position bar: a track with the played part filled, a handle at the position and nine ticks above.
// A click or drag on it asks, through seekRequested, for the time under the pointer; with the focus, the
// arrow keys step the position by arrowStep seconds, Page Up and Page Down by one tick interval, Home and
// End go to the start and the end. Lives in its parent's tree; main thread only.
class RetroTimelineView : public QWidget {
    Q_OBJECT
public:
    // The track's inset from each side.
    static constexpr int trackInset = 12;
    static constexpr double arrowStep = 5;

    explicit RetroTimelineView(QWidget* parent = nullptr);

    [[nodiscard]] double duration() const { return duration_; }
    [[nodiscard]] double position() const { return position_; }
    // A duration not above 0 shows only the empty track and ignores the mouse.
    void setDuration(double seconds);
    void setPosition(double seconds);

    // A seek as the user's: logged, clamped to the song, then sent as seekRequested. Nothing without a
    // duration.
    void seekTo(double seconds);

    [[nodiscard]] QSize sizeHint() const override { return {424, 40}; }

signals:
    // Emitted from the event's handling, with a time in seconds, on every press, drag and seeking key
    // while there is a duration. The view does not move by itself; its owner sets the position.
    void seekRequested(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintFocus(QPainter& painter) const;
    void seek(double x);

    double duration_ = 0;
    double position_ = 0;
};

} // namespace parvel
