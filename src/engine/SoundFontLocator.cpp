#include "engine/SoundFontLocator.h"

namespace parvel::SoundFontLocator {

std::optional<SoundFontCandidate> candidate(std::string_view explicitPath, const char* environmentValue,
                                            std::string_view systemPath) {
    if (!explicitPath.empty()) {
        return SoundFontCandidate{std::string(explicitPath), "the setting"};
    }
    if (environmentValue && *environmentValue) {
        return SoundFontCandidate{environmentValue, soundFontEnvironmentVariable};
    }
    if (!systemPath.empty()) {
        return SoundFontCandidate{std::string(systemPath), "the system default"};
    }
    return std::nullopt;
}

std::string failureDescription(const std::optional<SoundFontAttempt>& attempt, bool environmentVariableSet) {
    if (attempt && attempt->candidate.origin != "the system default") {
        const std::string which =
            attempt->candidate.origin == soundFontEnvironmentVariable
                ? "The SoundFont " + attempt->candidate.path + " from " + attempt->candidate.origin
                : "The chosen SoundFont " + attempt->candidate.path;
        return which + " could not be loaded: " + attempt->failure + ".";
    }
    std::string text = "No SoundFont could be loaded. Tried: ";
    text += attempt
                ? attempt->candidate.path + " (" + attempt->candidate.origin + ": " + attempt->failure + ")"
                : "nothing";
    text += ". ";
    if (!environmentVariableSet) {
        text += std::string(soundFontEnvironmentVariable) + " is not set. ";
    }
    text += "Install a General MIDI SoundFont or set " + std::string(soundFontEnvironmentVariable) +
            " to the path of an .sf2 file.";
    return text;
}

} // namespace parvel::SoundFontLocator
