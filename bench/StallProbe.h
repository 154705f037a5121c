#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace parvel {

// The longest gap between turns of the UI thread's event loop while it runs: a 1 ms precise timer notes
// each time it gets to run, so a gap is the longest turn (or call made on the UI thread) plus at most the
// timer's own millisecond. UI thread only.
class StallProbe {
public:
    using Clock = std::chrono::steady_clock;

    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { note(); });
        last_ = Clock::now();
        timer_.start();
    }

    // The gap so far counts from now: what ran since is measured apart.
    void restart() { last_ = Clock::now(); }
    // Stops, counting the turn running now; the longest gap in milliseconds.
    double stop() {
        note();
        timer_.stop();
        return longest_;
    }

private:
    void note() {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }

    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

} // namespace parvel
