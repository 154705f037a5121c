#include "loader/ParvelFileLoader.h"

#include "midi/SMFByteCodec.h"
#include "support/SMFTestBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace parvel {
namespace {

using testsupport::hex;

Bytes smf(std::uint16_t format, const std::vector<Bytes>& tracks, int declared = -1) {
    return testsupport::smfFile(format, 96, tracks, declared);
}

const Bytes noteTrack{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo 120
                      0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
const Bytes metaOnlyTrack{0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g', 0x60, 0xFF, 0x2F, 0x00};

Bytes words(std::initializer_list<std::uint32_t> umpWords) {
    Bytes clip{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'};
    for (auto word : umpWords) {
        SMFByteCodec::appendU32(word, clip);
    }
    return clip;
}

// One quarter-note middle C on channel 1, 96 ticks per quarter note.
const Bytes playableClip = words({0x00300060, 0x00400000, 0xF0200000, 0, 0, 0, 0x00400000, 0x20903C64,
                                  0x00400060, 0x20803C00, 0x00400000, 0xF0210000, 0, 0, 0});

class ParvelFileLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "parvel-loader-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        const auto path = directory_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path directory_;
};

const ParvelLoadedFile& loaded(const ParvelLoadOutcome& outcome) {
    if (const auto* error = std::get_if<ParvelLoadError>(&outcome)) {
        ADD_FAILURE() << error->diagnosticDescription();
    }
    static const ParvelLoadedFile none;
    const auto* file = std::get_if<ParvelLoadedFile>(&outcome);
    return file ? *file : none;
}

ParvelLoadError failed(const ParvelLoadOutcome& outcome) {
    if (const auto* error = std::get_if<ParvelLoadError>(&outcome)) {
        return *error;
    }
    ADD_FAILURE() << "the load did not fail";
    return ParvelLoadError::playbackPreparationFailed("(none)");
}

TEST(ParvelFileLoader, RefusedStandardMIDIFiles) {
    const Bytes valid = smf(1, {noteTrack});
    Bytes length7 = valid;
    length7[7] = 7;
    Bytes riff = valid;
    std::memcpy(riff.data(), "RIFF", 4);
    Bytes lowerCase = valid;
    lowerCase[0] = 'm';
    Bytes highBytes = valid;
    highBytes[1] = 0xD4;
    struct Case {
        const char* name;
        Bytes data;
        const char* diagnostic;
    };
    const std::vector<Case> cases{
        {"empty", {}, "Malformed MIDI data: The file is empty."},
        {"13 bytes", Bytes(valid.begin(), valid.begin() + 13),
         "Malformed MIDI data: The file is too short to contain a Standard MIDI header."},
        {"RIFF", riff, "Malformed MIDI data: The Standard MIDI header chunk is missing."},
        {"mThd", lowerCase, "Malformed MIDI data: The Standard MIDI header chunk is missing."},
        {"non-ASCII", highBytes, "Malformed MIDI data: The Standard MIDI header chunk is missing."},
        {"header length 7", length7, "Malformed MIDI data: The Standard MIDI header length is invalid."},
        {"format 1, no tracks", smf(1, {}),
         "Malformed MIDI data: The MIDI file does not declare any tracks."},
        {"format 0, no tracks", smf(0, {noteTrack}, 0),
         "Malformed MIDI data: The MIDI file does not declare any tracks."},
        {"3 declared, 2 present", smf(1, {noteTrack, noteTrack}, 3),
         "Malformed MIDI data: The declared MIDI track chunk data is incomplete."},
        {"last chunk truncated", Bytes(valid.begin(), valid.end() - 1),
         "Malformed MIDI data: The declared MIDI track chunk data is incomplete."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + hex(c.data));
        const auto error = failed(ParvelFileLoader::load(c.data, "song.mid"));
        EXPECT_EQ(error.kind(), ParvelLoadError::Kind::malformedMIDIData);
        EXPECT_EQ(error.diagnosticDescription(), c.diagnostic);
        EXPECT_EQ(error.userMessage(), "The file is not valid MIDI data.");
        EXPECT_EQ(error.statusText(), "Invalid MIDI File");
    }
}

TEST(ParvelFileLoader, UnsupportedFormatCarriesTheFormatNumber) {
    for (std::uint16_t format : {2, 3, 0x0100, 0xFFFF}) {
        SCOPED_TRACE(format);
        // The format is refused before the track checks: zero tracks declared.
        const auto error = failed(ParvelFileLoader::load(smf(format, {}), "song.mid"));
        EXPECT_EQ(error.kind(), ParvelLoadError::Kind::unsupportedMIDIFormat);
        EXPECT_EQ(error.format(), format);
        EXPECT_EQ(error.userMessage(), "MIDI format " + std::to_string(format) + " is not supported.");
    }
}

TEST_F(ParvelFileLoaderTest, StandardMIDIFileLoadsWithItsCompanion) {
    const Bytes data = smf(1, {metaOnlyTrack, noteTrack});
    const auto path = write("Two Tracks.MID", data);
    const auto outcome = ParvelFileLoader::load(path);
    const auto& file = loaded(outcome);
    EXPECT_EQ(file.url, path);
    EXPECT_EQ(file.fileName, "Two Tracks.MID");
    EXPECT_EQ(file.playbackData, data);
    EXPECT_EQ(file.info, MIDIFileInfo::parse(data));
    EXPECT_EQ(file.info.tempoBPM, 120.0);
    EXPECT_EQ(file.loadedStatus, "Loaded");
    EXPECT_FALSE(file.importSummary);
    EXPECT_FALSE(file.importedMIDI2ClipData);
    ASSERT_TRUE(file.midi2ClipCompanionData);
    ASSERT_TRUE(file.midi2ClipCompanionSummary);
    EXPECT_EQ(*file.midi2ClipCompanionData, MIDI2ClipBuilder::build(data));
    EXPECT_EQ(*file.midi2ClipCompanionSummary, MIDI2ClipBuilder::summary(*file.midi2ClipCompanionData));
}

TEST(ParvelFileLoader, CompanionWithoutChannelVoiceIsDiscardedButSummarised) {
    const Bytes data = smf(0, {metaOnlyTrack});
    const auto outcome = ParvelFileLoader::load(data, "meta.mid");
    const auto& file = loaded(outcome);
    EXPECT_FALSE(file.midi2ClipCompanionData);
    ASSERT_TRUE(file.midi2ClipCompanionSummary);
    EXPECT_EQ(file.midi2ClipCompanionSummary->channelVoiceWordCount, 0);
    EXPECT_EQ(*file.midi2ClipCompanionSummary, MIDI2ClipBuilder::summary(MIDI2ClipBuilder::build(data)));
}

TEST(ParvelFileLoader, ClipIsRecognisedBySignatureWhateverItsName) {
    for (const char* name : {"clip.mid", "clip.clip", "clip.SMF2", "clip"}) {
        SCOPED_TRACE(name);
        const auto outcome = ParvelFileLoader::load(playableClip, name);
        const auto& file = loaded(outcome);
        const auto imported = MIDI2ClipImporter::importPlayableSMF(playableClip);
        ASSERT_TRUE(imported.hasValue());
        EXPECT_EQ(file.fileName, name);
        EXPECT_EQ(file.loadedStatus, "Loaded MIDI 2.0");
        EXPECT_EQ(file.playbackData, imported->smfData);
        EXPECT_EQ(file.info, MIDIFileInfo::parse(imported->smfData));
        EXPECT_EQ(file.importSummary, imported->summary);
        EXPECT_EQ(file.importedMIDI2ClipData, playableClip);
        EXPECT_FALSE(file.midi2ClipCompanionData);
        EXPECT_FALSE(file.midi2ClipCompanionSummary);
    }
}

TEST(ParvelFileLoader, ClipExtensionRoutesToTheImporter) {
    struct Case {
        const char* name;
        Bytes data;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"song.clip", smf(1, {noteTrack}), "MIDI 2.0 clip data is missing the SMF2CLIP signature."},
        {"song.MIDI2", smf(1, {noteTrack}), "MIDI 2.0 clip data is missing the SMF2CLIP signature."},
        {"odd.mid", words({0x00300060}), "MIDI 2.0 clip did not contain playable channel voice events."},
        {"short.smf2",
         {'S', 'M', 'F', '2', 'C', 'L', 'I', 'P', 0x00, 0x00},
         "MIDI 2.0 clip payload is not aligned to 32-bit UMP words."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = failed(ParvelFileLoader::load(c.data, c.name));
        EXPECT_EQ(error.kind(), ParvelLoadError::Kind::invalidMIDI2Clip);
        EXPECT_EQ(error.reason(), c.reason);
        EXPECT_EQ(error.diagnosticDescription(), "Invalid MIDI 2.0 clip: " + c.reason);
        EXPECT_EQ(error.userMessage(), "The MIDI 2.0 clip is not playable.");
        EXPECT_EQ(error.statusText(), "Invalid MIDI 2.0");
    }
}

TEST_F(ParvelFileLoaderTest, FilesThatCannotBeReadGiveTheSystemsReason) {
    const auto missing = directory_ / "missing.mid";
    const auto folder = directory_ / "folder.mid";
    std::filesystem::create_directory(folder);
    const auto pipe = directory_ / "pipe.mid";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0); // must neither block nor be read as an empty file
    struct Case {
        std::filesystem::path path;
        std::string reason;
    };
    const Case cases[] = {
        {missing, std::strerror(ENOENT)},
        {folder, std::strerror(EISDIR)},
        {pipe, std::strerror(EOPNOTSUPP)},
        {directory_ / "missing" / "deeper.mid", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto error = failed(ParvelFileLoader::load(c.path));
        EXPECT_EQ(error.kind(), ParvelLoadError::Kind::unreadableFile);
        EXPECT_EQ(error.diagnosticDescription(),
                  "Could not read " + c.path.filename().string() + ": " + c.reason);
        EXPECT_EQ(error.userMessage(), "Could not read the selected file.");
        EXPECT_EQ(error.statusText(), "Unreadable File");
    }
}

TEST_F(ParvelFileLoaderTest, EmptyFileOnDiskIsMalformed) {
    const auto error = failed(ParvelFileLoader::load(write("empty.mid", {})));
    EXPECT_EQ(error.diagnosticDescription(), "Malformed MIDI data: The file is empty.");
}

TEST_F(ParvelFileLoaderTest, CancellationIsCheckedBetweenTheSteps) {
    std::stop_source source;
    source.request_stop();
    const auto stopped = source.get_token();
    const auto isCancelled = [](const ParvelLoadOutcome& outcome) {
        return std::holds_alternative<ParvelLoadCancelled>(outcome);
    };

    // Before the read: a missing file is never looked at.
    EXPECT_TRUE(isCancelled(ParvelFileLoader::load(directory_ / "missing.mid", stopped)));
    EXPECT_TRUE(isCancelled(ParvelFileLoader::load(write("good.mid", smf(1, {noteTrack})), stopped)));

    // After the read, the header checks and the import come before the next check, so their
    // failures still win; data that passes them is cancelled.
    EXPECT_EQ(failed(ParvelFileLoader::load(Bytes{}, "empty.mid", stopped)).reason(), "The file is empty.");
    EXPECT_EQ(failed(ParvelFileLoader::load(smf(2, {noteTrack}), "f2.mid", stopped)).kind(),
              ParvelLoadError::Kind::unsupportedMIDIFormat);
    EXPECT_EQ(failed(ParvelFileLoader::load(words({}), "none.clip", stopped)).kind(),
              ParvelLoadError::Kind::invalidMIDI2Clip);
    EXPECT_TRUE(isCancelled(ParvelFileLoader::load(smf(1, {noteTrack}), "good.mid", stopped)));
    EXPECT_TRUE(isCancelled(ParvelFileLoader::load(playableClip, "good.clip", stopped)));

    // A stop that was never requested changes nothing.
    std::stop_source idle;
    EXPECT_TRUE(std::holds_alternative<ParvelLoadedFile>(
        ParvelFileLoader::load(playableClip, "a.clip", idle.get_token())));
}

} // namespace
} // namespace parvel
