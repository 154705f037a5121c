#pragma once

#include "midi/MIDIFileInfo.h"

#include <QWidget>

#include <vector>

namespace parvel {

// A miniature arrangement view: one thin lane per track, labelled at the left, a rounded bar for
// every phrase over the song's length, a faint ten-column grid and the playback cursor with its dot.
// Without lanes and tracks it shows a placeholder text.
class MIDITrackBarsView : public QWidget {
public:
    static constexpr double lanePitch = 8;
    static constexpr double laneHeight = 4;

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

    // How many lanes a view of `height` shows.
    [[nodiscard]] static int visibleLaneCapacity(double height);

    [[nodiscard]] static QString placeholderText();

    [[nodiscard]] QSize sizeHint() const override { return {424, 114}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int trackCount_ = 0;
    std::vector<MIDITrackPhraseLane> lanes_;
    std::vector<MIDITrackPhraseLane> numberedLanes_; // what is drawn while there are no lanes
    double progress_ = 0;
};

} // namespace parvel
