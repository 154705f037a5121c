#include "loader/ParvelLoadError.h"

#include <gtest/gtest.h>

namespace parvel {
namespace {

TEST(ParvelLoadError, EveryCaseHasItsThreeTexts) {
    struct Case {
        ParvelLoadError error;
        const char* caseName;
        const char* diagnostic;
        const char* user;
        const char* status;
    };
    const Case cases[] = {
        {ParvelLoadError::unreadableFile(std::string("song.mid"), "Permission denied"), "unreadableFile",
         "Could not read song.mid: Permission denied", "Could not read the selected file.",
         "Unreadable File"},
        {ParvelLoadError::invalidMIDI2Clip("MIDI 2.0 clip data is missing the SMF2CLIP signature."),
         "invalidMIDI2Clip", "Invalid MIDI 2.0 clip: MIDI 2.0 clip data is missing the SMF2CLIP signature.",
         "The MIDI 2.0 clip is not playable.", "Invalid MIDI 2.0"},
        {ParvelLoadError::malformedMIDIData("The file is empty."), "malformedMIDIData",
         "Malformed MIDI data: The file is empty.", "The file is not valid MIDI data.", "Invalid MIDI File"},
        {ParvelLoadError::unsupportedMIDIFormat(2), "unsupportedMIDIFormat",
         "Unsupported Standard MIDI File format 2; expected format 0 or 1.",
         "MIDI format 2 is not supported.", "Unsupported Format"},
        {ParvelLoadError::unsupportedMIDIFormat(65535), "unsupportedMIDIFormat",
         "Unsupported Standard MIDI File format 65535; expected format 0 or 1.",
         "MIDI format 65535 is not supported.", "Unsupported Format"},
        {ParvelLoadError::playbackPreparationFailed("no output"), "playbackPreparationFailed",
         "Could not prepare MIDI playback: no output", "Could not prepare MIDI playback.", "Playback Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diagnostic);
        EXPECT_EQ(c.error.caseName(), c.caseName);
        EXPECT_EQ(c.error.diagnosticDescription(), c.diagnostic);
        EXPECT_EQ(c.error.description(), c.diagnostic);
        EXPECT_EQ(c.error.userMessage(), c.user);
        EXPECT_EQ(c.error.statusText(), c.status);
    }
}

TEST(ParvelLoadError, UnreadableFileFromAPathNamesItsLastComponent) {
    const auto error = ParvelLoadError::unreadableFile(std::filesystem::path("/tmp/some dir/Song 1.mid"),
                                                       std::string("No such file or directory"));
    EXPECT_EQ(error.fileName(), "Song 1.mid");
    EXPECT_EQ(error.reason(), "No such file or directory");
    EXPECT_EQ(error.diagnosticDescription(), "Could not read Song 1.mid: No such file or directory");
}

} // namespace
} // namespace parvel
