#pragma once

#include <string_view>

namespace parvel {

// The views of the main window that the transport coordinator updates during playback. An implementation
// on real views requests a redraw of each custom view whose value it changes.
class ParvelTransportDisplay {
public:
    virtual ~ParvelTransportDisplay() = default;

    virtual void setStatusText(std::string_view text) = 0;
    // The seven-segment counter.
    virtual void setCounterText(std::string_view text) = 0;
    virtual void setProgressText(std::string_view text) = 0;
    // Seconds, both.
    virtual void setTimeline(double position, double duration) = 0;
    virtual void setTimelineDuration(double duration) = 0;
    // The track bars' cursor, from 0 to 1.
    virtual void setTrackBarsProgress(double fraction) = 0;
    virtual void setPlayPauseTitle(std::string_view title) = 0;
    virtual void setActivityAnimating(bool animating) = 0;
    virtual void setLoudnessTitle(std::string_view title) = 0;
    virtual void setLoudnessEnabled(bool enabled) = 0;
    // The system alert sound.
    virtual void soundAlert() = 0;
};

} // namespace parvel
