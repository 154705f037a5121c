#pragma once

#include "PlaybackTestSupport.h"
#include "playback/ParvelTransportDisplay.h"

#include <string>
#include <string_view>
#include <vector>

namespace parvel::testing {

// Writes every display change into the journal ("display.status Loudness On", "display.timeline(2.5, 10)")
// and keeps the last value of each for direct checks.
class FakeTransportDisplay : public ParvelTransportDisplay {
public:
    explicit FakeTransportDisplay(std::vector<std::string>& journal) : journal_(journal) {}

    void setStatusText(std::string_view text) override { record("status", status, text); }
    void setCounterText(std::string_view text) override { record("counter", counter, text); }
    void setProgressText(std::string_view text) override { record("progress", progress, text); }
    void setTimeline(double position, double duration) override {
        timelinePosition = position;
        timelineDuration = duration;
        journal_.push_back("display.timeline(" + num(position) + ", " + num(duration) + ")");
    }
    void setTimelineDuration(double duration) override {
        timelineDuration = duration;
        journal_.push_back("display.timelineDuration(" + num(duration) + ")");
    }
    void setTrackBarsProgress(double fraction) override {
        trackBarsProgress = fraction;
        journal_.push_back("display.trackBars(" + num(fraction) + ")");
    }
    void setPlayPauseTitle(std::string_view title) override { record("playPause", playPauseTitle, title); }
    void setActivityAnimating(bool animating) override {
        activityAnimating = animating;
        journal_.push_back(animating ? "display.activity on" : "display.activity off");
    }
    void setLoudnessTitle(std::string_view title) override { record("loudness", loudnessTitle, title); }
    void setLoudnessEnabled(bool enabled) override {
        loudnessEnabled = enabled;
        journal_.push_back(enabled ? "display.loudness enabled" : "display.loudness disabled");
    }
    void soundAlert() override {
        ++alerts;
        journal_.push_back("display.alert");
    }

    std::string status, counter, progress, playPauseTitle = "Play", loudnessTitle = "Loudness";
    double timelinePosition = 0, timelineDuration = 0, trackBarsProgress = 0;
    bool activityAnimating = false, loudnessEnabled = true;
    int alerts = 0;

private:
    void record(std::string_view what, std::string& field, std::string_view text) {
        field = text;
        journal_.push_back("display." + std::string(what) + " " + std::string(text));
    }

    std::vector<std::string>& journal_;
};

} // namespace parvel::testing
