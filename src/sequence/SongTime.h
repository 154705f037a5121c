#pragma once

#include <compare>
#include <cstdint>

namespace parvel {

// An absolute time in a Standard MIDI File's own division.
struct Ticks {
    std::uint64_t count = 0;
    friend auto operator<=>(Ticks, Ticks) = default;
};

// A count of audio frames (one sample per output channel).
struct Samples {
    std::int64_t count = 0;
    friend auto operator<=>(Samples, Samples) = default;
    friend Samples operator+(Samples a, Samples b) { return {a.count + b.count}; }
    friend Samples operator-(Samples a, Samples b) { return {a.count - b.count}; }
};

struct Seconds {
    double value = 0;
    friend auto operator<=>(Seconds, Seconds) = default;
};

struct SampleRate {
    std::int32_t hertz = 44100;
    friend auto operator<=>(SampleRate, SampleRate) = default;
};

// An exact song time: `units` counted at the tempo map's units per second, so no rounding error
// builds up however many tempo changes a song has.
struct SongTime {
    std::int64_t units = 0;
    friend auto operator<=>(SongTime, SongTime) = default;
};

inline Seconds secondsOf(Samples samples, SampleRate rate) {
    return {static_cast<double>(samples.count) / rate.hertz};
}

// The nearest frame, halves rounded up; negative times give frame 0.
inline Samples samplesOf(Seconds seconds, SampleRate rate) {
    const long double frames = static_cast<long double>(seconds.value) * rate.hertz + 0.5L;
    if (!(frames > 0)) {
        return {0};
    }
    if (frames >= 9.0e18L) {
        return {INT64_MAX};
    }
    return {static_cast<std::int64_t>(frames)};
}

} // namespace parvel
