#pragma once

#include <ostream>
#include <string_view>

namespace parvel {

// The player controller's transport mode. std::hash works on it as on any enumeration.
enum class PlaybackMode { idle, playing, paused };

// The case name, as written in log lines: "idle", "playing", "paused".
constexpr std::string_view playbackModeName(PlaybackMode mode) {
    switch (mode) {
    case PlaybackMode::idle:
        return "idle";
    case PlaybackMode::playing:
        return "playing";
    case PlaybackMode::paused:
        return "paused";
    }
    return "idle";
}

inline std::ostream& operator<<(std::ostream& out, PlaybackMode mode) {
    return out << playbackModeName(mode);
}

} // namespace parvel
