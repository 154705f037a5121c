#pragma once

#include <string_view>

namespace parvel::MainViewEmptyFace {

// What the main window's fields say while no song is loaded: when the face is built, after a clear, and
// (but the file and status fields) after a failed load.
inline constexpr std::string_view fileText = "DROP MIDI FILE";
inline constexpr std::string_view statusText = "READY";
inline constexpr std::string_view tempo = "---.--- BPS";
inline constexpr std::string_view key = "KEY --";
inline constexpr std::string_view tracks = "0 Tracks";
inline constexpr std::string_view length = "LENGTH 00:00:00.00";
// Also what a freshly loaded song starts at.
inline constexpr std::string_view progress = "PROGRESS 00:00:00.00";
inline constexpr std::string_view counter = "00:00:00.00";

} // namespace parvel::MainViewEmptyFace
