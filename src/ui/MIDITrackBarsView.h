#pragma once

#include "midi/MIDIFileInfo.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

namespace parvel {

// A miniature arrangement view: one thin lane per track, labelled at the left, a rounded bar for
// every phrase over the song's length, a faint ten-column grid and the playback cursor with its dot.
// Without lanes and tracks it shows a placeholder text. Lives in its parent's tree and sends nothing;
// main thread only.
//
// A lane's phrases are merged at the view's pixel resolution whenever the lanes or the size change, so
// a song of millions of phrases draws no more bars than the lane has pixels. Everything but the cursor
// and the labels is kept as a picture; a moving cursor repaints only the columns it leaves and enters.
class MIDITrackBarsView : public QWidget {
    Q_OBJECT

public:
    static constexpr double lanePitch = 8;
    static constexpr double laneHeight = 4;

    // One bar of a lane, in the view's coordinates.
    struct Bar {
        double left;
        double width;
        friend bool operator==(const Bar&, const Bar&) = default;
    };

    explicit MIDITrackBarsView(QWidget* parent = nullptr);

    // Used only while there are no lanes: that many numbered lanes without phrases.
    [[nodiscard]] int trackCount() const { return trackCount_; }
    void setTrackCount(int trackCount);

    // Drawn from the top down; those that do not fit the height are left out.
    [[nodiscard]] const std::vector<MIDITrackPhraseLane>& lanes() const { return lanes_; }
    void setLanes(std::vector<MIDITrackPhraseLane> lanes);

    // The playing position as a fraction of the song's length; drawn clamped to 0 to 1.
    [[nodiscard]] double progress() const { return progress_; }
    void setProgress(double progress);

    // The bars of each lane that fits the height, left to right. A phrase starting less than a device
    // pixel after the one before it joins that one's bar; any other phrase draws as a bar of its own.
    // Worked out when the lanes or the size change (a hidden view learns its new size when shown or
    // drawn).
    [[nodiscard]] const std::vector<std::vector<Bar>>& laneBars() const { return laneBars_; }

    // How many lanes a view of `height` shows.
    [[nodiscard]] static int visibleLaneCapacity(double height);

    [[nodiscard]] static QString placeholderText();

    [[nodiscard]] QSize sizeHint() const override { return {424, 114}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Label {
        QPointF origin;
        QString text;
        QRect area;         // every pixel its glyphs may touch
        bool runsUnderBars; // wider than the label column: part of the picture, beneath the bars
    };

    [[nodiscard]] const std::vector<MIDITrackPhraseLane>& drawnLanes() const;
    void layOut();
    void paintPicture();
    [[nodiscard]] double cursorX(double progress) const;
    [[nodiscard]] QRect cursorRect(double x) const;

    int trackCount_ = 0;
    std::vector<MIDITrackPhraseLane> lanes_;
    std::vector<MIDITrackPhraseLane> numberedLanes_; // what is drawn while there are no lanes
    double progress_ = 0;
    std::vector<std::vector<Bar>> laneBars_;
    std::vector<Label> labels_;
    QImage picture_; // paper, frame, grid and lanes; null when the lanes or the size have changed
};

} // namespace parvel
