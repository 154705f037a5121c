#include "tool/ParvelTool.h"
#include "io/AtomicFile.h"
#include "loader/ParvelFileLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace parvel {
namespace {

namespace fs = std::filesystem;

struct Run {
    int status;
    std::string out;
    std::string err;
};

Run tool(std::vector<std::string> arguments) {
    std::ostringstream out, err;
    const int status = runTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

class ParvelToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("parvel-tool-test-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    std::string write(const std::string& name, const Bytes& data) const {
        EXPECT_TRUE(writeFileAtomically(path(name), data).hasValue());
        return path(name);
    }
    Bytes read(const std::string& name) const { return ParvelFileLoader::readFile(path(name)).value(); }

    const std::string demo = PARVEL_SOURCE_DIR "/resources/demo-song.mid";
    fs::path folder_;
};

TEST_F(ParvelToolTest, WrongArgumentsExitTwoWithUsage) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"info"}, {"info", "a", "b"}, {"loud", "a"}, {"smf-to-clip"}}) {
        const auto run = tool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: parvel-tool"), std::string::npos);
        EXPECT_TRUE(run.out.empty());
    }
    const auto help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("clip-to-smf IN OUT"), std::string::npos);
}

TEST_F(ParvelToolTest, InfoPrintsTheAnalysis) {
    const auto run = tool({"info", demo});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.rfind(R"({"fileName":"demo-song.mid","loadedStatus":"Loaded","info":{"format":1,)", 0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find(R"("keySignature":"D minor")"), std::string::npos);
    EXPECT_NE(run.out.find(R"("importSummary":null,"companion":{"byteCount":)"), std::string::npos);
    EXPECT_NE(run.out.find(R"("retained":true})"), std::string::npos);
}

TEST_F(ParvelToolTest, InfoReportsLoadErrorsAsJson) {
    const auto missing = tool({"info", path("missing.mid")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out,
              "{\"error\":\"unreadableFile\",\"userMessage\":\"Could not read the selected file.\","
              "\"statusText\":\"Unreadable File\",\"diagnosticDescription\":\"Could not read "
              "missing.mid: No such file or directory\"}\n");

    const auto empty = tool({"info", write("empty.mid", {})});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find(R"("diagnosticDescription":"Malformed MIDI data: The file is empty.")"),
              std::string::npos);
}

TEST_F(ParvelToolTest, ConvertersRoundTripAndWriteOnlyOnSuccess) {
    const auto toClip = tool({"smf-to-clip", demo, path("song.midi2")});
    ASSERT_EQ(toClip.status, 0) << toClip.err;
    EXPECT_EQ(toClip.out.rfind(R"({"byteCount":)", 0), 0u);
    EXPECT_NE(toClip.out.find(R"("isPlayableCompanion":true})"), std::string::npos);

    const auto toSMF = tool({"clip-to-smf", path("song.midi2"), path("back.mid")});
    ASSERT_EQ(toSMF.status, 0) << toSMF.err;
    EXPECT_EQ(toSMF.out.rfind("packets ", 0), 0u);
    EXPECT_NE(toSMF.out.find("; groups G1[1,2,3,10]\n"), std::string::npos) << toSMF.out;

    const Bytes keep{'k', 'e', 'e', 'p'};
    const auto out = write("existing.mid", keep);
    const auto notSMF = tool({"smf-to-clip", write("text.mid", {'h', 'e', 'l', 'l', 'o'}), out});
    EXPECT_EQ(notSMF.status, 1);
    EXPECT_NE(notSMF.err.find("not a Standard MIDI File"), std::string::npos);
    EXPECT_EQ(read("existing.mid"), keep);

    const auto badClip = tool({"clip-to-smf", demo, out});
    EXPECT_EQ(badClip.status, 1);
    EXPECT_EQ(badClip.err, "MIDI 2.0 clip data is missing the SMF2CLIP signature.\n");
    EXPECT_EQ(read("existing.mid"), keep);

    const auto unreadable = tool({"loud", path("nope.mid"), out});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(read("existing.mid"), keep);
}

TEST_F(ParvelToolTest, LoudKeepsLengthAndIsIdentityWithoutDrumsOrBass) {
    ASSERT_EQ(tool({"loud", demo, path("loud.mid")}).status, 0);
    const Bytes original = ParvelFileLoader::readFile(demo).value();
    const Bytes loud = read("loud.mid");
    EXPECT_EQ(loud.size(), original.size());
    EXPECT_NE(loud, original);

    const Bytes quiet{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0,    0,  0,  1, 0,    96,   'M',
                      'T', 'r', 'k', 0,   0, 0, 8, 0, 0x90, 60, 40, 0, 0xFF, 0x2F, 0};
    ASSERT_EQ(tool({"loud", write("quiet.mid", quiet), path("quiet-out.mid")}).status, 0);
    EXPECT_EQ(read("quiet-out.mid"), quiet);
}

TEST_F(ParvelToolTest, RenderWritesAWavFileOnlyOnSuccess) {
    const std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(soundFont)) {
        GTEST_SKIP() << "no TimGM6mb SoundFont";
    }
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"render", demo, path("a.wav"), "--sample-rate", "fast"},
                                               {"render", demo, path("a.wav"), "--sample-rate", "200000"},
                                               {"render", demo, path("a.wav"), "--volume", "11"},
                                               {"render", demo, path("a.wav"), "--soundfont"}}) {
        EXPECT_EQ(tool(arguments).status, 2) << arguments[3];
    }
    EXPECT_FALSE(fs::exists(path("a.wav")));

    const auto missing = tool({"render", path("missing.mid"), path("a.wav"), "--soundfont", soundFont});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("a.wav")));

    const auto run =
        tool({"render", demo, path("a.wav"), "--soundfont", soundFont, "--sample-rate", "22050"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes wav = read("a.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    // 16-bit stereo at 22050 Hz: at least the song's 39.8 seconds.
    EXPECT_GT(wav.size(), static_cast<std::size_t>(39.8 * 22050 * 4));
}

} // namespace
} // namespace parvel
