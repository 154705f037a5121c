#include "loader/ParvelMIDIFileSupport.h"

#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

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

// Opened by name, a file is taken for its first bytes whatever it is called; a supported extension is
// taken without reading anything.
TEST(ParvelMIDIFileSupport, AFileOpenedByNameIsTakenByItsFirstBytes) {
    const std::filesystem::path folder = testing::freshTestFolder("parvel-file-support");
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: no such file
        bool openable;
    };
    const Case cases[] = {
        {"song", std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14), true},
        {"clip-without-extension", std::string("SMF2CLIP\0\0\0\0", 12), true},
        {"download.bin", std::string("SMF2CLIP"), true},
        {"just-the-signature", std::string("MThd"), true}, // the load says what is wrong with it
        {"notes.txt", std::string("Not a song at all"), false},
        {"almost", std::string("MTh"), false},
        {"almost-a-clip", std::string("SMF2CLI"), false},
        {"lowercase", std::string("mthd\0\0\0\6"), false},
        {"empty", std::string(), false},
        {"missing", std::nullopt, false},
        {"missing.mid", std::nullopt, true}, // by its name; the load reports it unreadable
        {"text.mid", std::string("hello"), true},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = folder / c.name;
        if (c.content) {
            std::ofstream(path, std::ios::binary) << *c.content;
        }
        EXPECT_EQ(isSupportedForOpening(path), c.openable) << c.name;
    }

    // Neither a folder nor a named pipe is opened, and the pipe without a writer does not hold it up.
    const std::filesystem::path directory = folder / "folder";
    std::filesystem::create_directory(directory);
    EXPECT_FALSE(isSupportedForOpening(directory));
    const std::filesystem::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(isSupportedForOpening(pipe));
    std::filesystem::remove_all(folder);
}

TEST(ParvelMIDIFileSupport, SignaturesOfBothKinds) {
    const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
    EXPECT_TRUE(hasSupportedSignature(bytes("MThd")));
    EXPECT_TRUE(hasSupportedSignature(bytes("SMF2CLIP\1")));
    EXPECT_FALSE(hasSupportedSignature(bytes("SMF2CLIp")));
    EXPECT_FALSE(hasSupportedSignature(bytes("")));
    EXPECT_FALSE(hasSupportedSignature(bytes("RIFF")));
}

} // namespace
} // namespace parvel
