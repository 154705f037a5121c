#include "engine/SoundFontLocator.h"

namespace parvel::SoundFontLocator {

std::vector<SoundFontCandidate> candidates(std::string_view explicitPath, const char* environmentValue,
                                           std::string_view systemPath) {
    if (!explicitPath.empty()) {
        return {{std::string(explicitPath), "the setting"}};
    }
    if (environmentValue && *environmentValue) {
        return {{environmentValue, soundFontEnvironmentVariable}};
    }
    if (!systemPath.empty()) {
        return {{std::string(systemPath), "the system default"}};
    }
    return {};
}

std::string failureDescription(const std::vector<SoundFontAttempt>& attempts, bool environmentVariableSet) {
    if (attempts.size() == 1 && attempts[0].candidate.origin != "the system default") {
        const SoundFontAttempt& attempt = attempts[0];
        const std::string which =
            attempt.candidate.origin == soundFontEnvironmentVariable
                ? "The SoundFont " + attempt.candidate.path + " from " + attempt.candidate.origin
                : "The chosen SoundFont " + attempt.candidate.path;
        return which + " could not be loaded: " + attempt.failure + ".";
    }
    std::string text = "No SoundFont could be loaded. Tried: ";
    if (attempts.empty()) {
        text += "nothing";
    }
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        const SoundFontAttempt& attempt = attempts[i];
        text += (i == 0 ? "" : "; ") + attempt.candidate.path + " (" + attempt.candidate.origin + ": " +
                attempt.failure + ")";
    }
    text += ". ";
    if (!environmentVariableSet) {
        text += std::string(soundFontEnvironmentVariable) + " is not set. ";
    }
    text += "Install a General MIDI SoundFont or set " + std::string(soundFontEnvironmentVariable) +
            " to the path of an .sf2 file.";
    return text;
}

} // namespace parvel::SoundFontLocator
