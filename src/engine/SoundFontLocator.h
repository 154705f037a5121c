#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parvel {

inline constexpr const char* soundFontEnvironmentVariable = "PARVEL_SOUNDFONT";
inline constexpr const char* defaultSystemSoundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";

struct SoundFontCandidate {
    std::string path;
    std::string origin; // "the setting", "PARVEL_SOUNDFONT", "the system default"
    friend bool operator==(const SoundFontCandidate&, const SoundFontCandidate&) = default;
};

struct SoundFontAttempt {
    SoundFontCandidate candidate;
    std::string failure; // why it could not be used
};

namespace SoundFontLocator {

// The SoundFont to use: an explicit path (the user's setting), else the environment variable's value,
// else the system's General MIDI SoundFont. An explicit choice is never replaced by a later one when
// it fails: the user asked for that file. None when all three are empty.
std::optional<SoundFontCandidate> candidate(std::string_view explicitPath, const char* environmentValue,
                                            std::string_view systemPath = defaultSystemSoundFontPath);

// Why no SoundFont could be used: the path tried (none: there was nothing to try), where it came from
// and its failure, and for the system default, how to choose another.
std::string failureDescription(const std::optional<SoundFontAttempt>& attempt, bool environmentVariableSet);

} // namespace SoundFontLocator
} // namespace parvel
