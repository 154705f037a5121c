#include "loader/ParvelMIDIFileSupport.h"

#include <gtest/gtest.h>

namespace parvel {
namespace {

using namespace ParvelMIDIFileSupport;

TEST(ParvelMIDIFileSupport, ExtensionSets) {
    EXPECT_EQ(standardExtensions(), (std::set<std::string>{"mid", "midi"}));
    EXPECT_EQ(midi2ClipExtensions(), (std::set<std::string>{"midi2", "smf2", "clip"}));
    EXPECT_EQ(loadableExtensions(), (std::set<std::string>{"mid", "midi", "midi2", "smf2", "clip"}));
}

TEST(ParvelMIDIFileSupport, ExtensionsAreComparedInLowerCase) {
    struct Case {
        const char* path;
        const char* extension;
        bool supported;
        bool clip;
    };
    const Case cases[] = {
        {"A.MID", "mid", true, false},
        {"b.Midi", "midi", true, false},
        {"c.smf2", "smf2", true, true},
        {"d.CLIP", "clip", true, true},
        {"/music/song.MIDI2", "midi2", true, true},
        {"e.kar", "kar", false, false},
        {"noextension", "", false, false},
        {"g.mid.txt", "txt", false, false},
        {"h.clip.mid", "mid", true, false},
        {"/folder.mid/readme", "", false, false},
        {"trailing.", "", false, false},
        {".mid", "", false, false}, // a hidden file named ".mid" has no extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lowercasedExtension(c.path), c.extension);
        EXPECT_EQ(isSupported(c.path), c.supported);
        EXPECT_EQ(hasMIDI2ClipExtension(c.path), c.clip);
    }
}

} // namespace
} // namespace parvel
