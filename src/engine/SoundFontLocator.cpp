#include "engine/SoundFontLocator.h"

#include <algorithm>
#include <cstdlib>

namespace parvel::SoundFontLocator {

std::vector<SoundFontCandidate> candidates(std::string_view explicitPath, const char* environmentValue,
                                           std::string_view systemPath) {
    std::vector<SoundFontCandidate> result;
    const auto add = [&](std::string_view path, const char* origin) {
        if (path.empty() || std::any_of(result.begin(), result.end(),
                                        [&](const SoundFontCandidate& c) { return c.path == path; })) {
            return;
        }
        result.push_back({std::string(path), origin});
    };
    add(explicitPath, "the setting");
    add(environmentValue ? std::string_view(environmentValue) : std::string_view(),
        soundFontEnvironmentVariable);
    add(systemPath, "the system default");
    return result;
}

std::vector<SoundFontCandidate> candidatesFromEnvironment(std::string_view explicitPath,
                                                          std::string_view systemPath) {
    return candidates(explicitPath, std::getenv(soundFontEnvironmentVariable), systemPath);
}

std::string failureDescription(const std::vector<SoundFontAttempt>& attempts, bool environmentVariableSet) {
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
