#include "engine/SoundFontLocator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace parvel {
namespace {

struct ChoiceCase {
    const char* name;
    std::string explicitPath;
    const char* environment;
    std::string systemPath;
    std::optional<SoundFontCandidate> expected;
};

TEST(SoundFontLocator, TheSettingThenTheVariableThenTheSystemDefault) {
    const ChoiceCase cases[] = {
        {"explicit over everything", "/a.sf2", "/env.sf2", "/sys.sf2",
         SoundFontCandidate{"/a.sf2", "the setting"}},
        {"explicit without others", "/a.sf2", nullptr, "", SoundFontCandidate{"/a.sf2", "the setting"}},
        {"environment", "", "/env.sf2", "/sys.sf2", SoundFontCandidate{"/env.sf2", "PARVEL_SOUNDFONT"}},
        {"empty environment is unset", "", "", "/sys.sf2",
         SoundFontCandidate{"/sys.sf2", "the system default"}},
        {"fallback", "", nullptr, "/sys.sf2", SoundFontCandidate{"/sys.sf2", "the system default"}},
        {"nothing at all", "", nullptr, "", std::nullopt},
        {"nothing but an empty variable", "", "", "", std::nullopt},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(SoundFontLocator::candidate(c.explicitPath, c.environment, c.systemPath), c.expected)
            << c.name;
    }
    EXPECT_EQ(SoundFontLocator::candidate("", nullptr),
              (SoundFontCandidate{defaultSystemSoundFontPath, "the system default"}));
}

struct FailureCase {
    const char* name;
    std::optional<SoundFontAttempt> attempt;
    bool environmentVariableSet;
    std::string expected;
};

TEST(SoundFontLocator, AFailureSaysWhatWasTriedWhereItCameFromAndWhatToDo) {
    const FailureCase cases[] = {
        {"setting", SoundFontAttempt{{"/a.sf2", "the setting"}, "not a SoundFont"}, true,
         "The chosen SoundFont /a.sf2 could not be loaded: not a SoundFont."},
        {"variable", SoundFontAttempt{{"/env.sf2", "PARVEL_SOUNDFONT"}, "no such file"}, true,
         "The SoundFont /env.sf2 from PARVEL_SOUNDFONT could not be loaded: no such file."},
        {"system default, variable unset",
         SoundFontAttempt{{"/sys.sf2", "the system default"}, "no such file"}, false,
         "No SoundFont could be loaded. Tried: /sys.sf2 (the system default: no such file). PARVEL_SOUNDFONT "
         "is not set. Install a General MIDI SoundFont or set PARVEL_SOUNDFONT to the path of an .sf2 file."},
        {"nothing tried, variable set", std::nullopt, true,
         "No SoundFont could be loaded. Tried: nothing. Install a General MIDI SoundFont or set "
         "PARVEL_SOUNDFONT to the path of an .sf2 file."},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(SoundFontLocator::failureDescription(c.attempt, c.environmentVariableSet), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace parvel
