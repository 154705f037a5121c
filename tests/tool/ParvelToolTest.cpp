#include "tool/ParvelTool.h"
#include "io/AtomicFile.h"
#include "loader/ParvelFileLoader.h"
#include "support/SMFTestBytes.h"
#include "support/TestFolder.h"
#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    void SetUp() override { folder_ = testing::freshTestFolder("parvel-tool-test"); }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    std::string write(const std::string& name, const Bytes& data) const {
        EXPECT_TRUE(writeFileAtomically(path(name), data).hasValue());
        return path(name);
    }
    Bytes read(const std::string& name) const { return ParvelFileLoader::readFile(path(name)).value(); }

    // The first 100000 bytes of `soundFont`, as cut.sf2; its path.
    std::string writeCutSoundFont(const std::string& soundFont) const {
        Bytes truncated = ParvelFileLoader::readFile(soundFont).value();
        truncated.resize(100000);
        return write("cut.sf2", truncated);
    }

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

// Without a terminal the player starts at once, prints each change of mode and ends with the song.
TEST_F(ParvelToolTest, PlayWithoutTerminalPlaysTheSongToItsEnd) {
    // Half a second: a drum note from tick 0 to 480 at the default tempo.
    const std::string song =
        write("half.mid",
              testsupport::smfFile(
                  0, 480, {{0x00, 0x99, 0x24, 0x28, 0x83, 0x60, 0x89, 0x24, 0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    for (const std::string flags : {"", " --loud"}) {
        SCOPED_TRACE("play" + flags);
        const std::string command =
            std::string("'") + PARVEL_TOOL_PATH + "' play '" + song + "'" + flags + " </dev/null 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, got);
        }
        const int status = ::pclose(pipe);
        if (output.find("cannot play") != std::string::npos) {
            GTEST_SKIP() << "no sound engine: " << output;
        }
        EXPECT_EQ(status, 0) << output;
        const auto header = output.find("half.mid \u2014 Loaded, length 00:00:00.50\n");
        const auto stopped = output.find("00:00:00.00 Stopped\n");
        const auto playing = output.find("00:00:00.00 Playing\n");
        const auto ended = output.find("00:00:00.50 Stopped\n");
        ASSERT_NE(header, std::string::npos) << output;
        EXPECT_LT(header, stopped) << output;
        EXPECT_LT(stopped, playing) << output;
        EXPECT_LT(playing, ended) << output;
        EXPECT_NE(ended, std::string::npos) << output;
    }
}

TEST_F(ParvelToolTest, LoudRefusesWhatIsNotAStandardMIDIFile) {
    const Bytes keep{'k', 'e', 'e', 'p'};
    const auto out = write("existing.mid", keep);
    for (const Bytes& input : {Bytes{'h', 'e', 'l', 'l', 'o'}, Bytes{}, Bytes(100, 0)}) {
        const auto run = tool({"loud", write("in.mid", input), out});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("in.mid is not a Standard MIDI File"), std::string::npos) << run.err;
        EXPECT_EQ(read("existing.mid"), keep);
    }
}

// A file above the size limit is refused without being read: a sparse one costs no disk.
TEST_F(ParvelToolTest, InputsAboveTheSizeLimitAreRefusedWithTheLimit) {
    const auto big = path("big.mid");
    {
        Bytes header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
        std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 14);
    }
    fs::resize_file(big, ParvelFileLoader::maxFileBytes + 1);
    const auto info = tool({"info", big});
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("big.mid: The file is larger than 1024 MiB, the most that is read"),
              std::string::npos)
        << info.out;
    const auto loud = tool({"loud", big, path("out.mid")});
    EXPECT_EQ(loud.status, 1);
    EXPECT_NE(loud.err.find("larger than 1024 MiB"), std::string::npos) << loud.err;
    EXPECT_FALSE(fs::exists(path("out.mid")));

    // Junk of any size is refused from its first bytes, as not a Standard MIDI File.
    const auto junk = path("junk.mid");
    std::ofstream(junk) << "junk";
    fs::resize_file(junk, ParvelFileLoader::maxFileBytes * 2);
    const auto junkInfo = tool({"info", junk});
    EXPECT_EQ(junkInfo.status, 1);
    EXPECT_NE(junkInfo.out.find(R"("error":"malformedMIDIData")"), std::string::npos) << junkInfo.out;
}

// OUT is checked before the SoundFont is loaded (here it does not exist) or anything is rendered.
TEST_F(ParvelToolTest, RenderChecksItsTargetFirst) {
    const auto song = write("song.mid", ParvelFileLoader::readFile(demo).value());
    const Bytes original = read("song.mid");
    fs::create_directories(path("folder"));
    struct Case {
        std::string out;
        std::string problem;
    };
    for (const Case& c :
         {Case{path("folder"), path("folder") + " is a folder"}, Case{song, song + " is the input file"},
          Case{path(".") + "/../" + folder_.filename().string() + "/song.mid", "is the input file"},
          Case{path("missing/a.wav"), "the folder " + path("missing") + " does not exist"}}) {
        const auto run = tool({"render", song, c.out, "--soundfont", path("none.sf2")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("SoundFont"), std::string::npos) << run.err;
    }
    EXPECT_EQ(read("song.mid"), original);
    EXPECT_TRUE(fs::is_empty(path("folder")));
}

// OUT that is not a regular file is refused by every command that writes one, and stays as it was: a
// device or a FIFO is never turned into a regular file, a symbolic link neither followed nor replaced.
TEST_F(ParvelToolTest, WritersRefuseAnOutputThatIsNotARegularFile) {
    const std::string clip = path("song.midi2");
    ASSERT_EQ(tool({"smf-to-clip", demo, clip}).status, 0);
    const Bytes keep{'k', 'e', 'e', 'p'};
    write("victim.mid", keep);
    const bool devices = ::mknod(path("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_symlink(path("victim.mid"), path("link"));
    struct Target {
        std::string name;
        fs::file_type type;
        std::string problem;
    };
    std::vector<Target> targets{{"fifo", fs::file_type::fifo, "a named pipe, not a regular file"},
                                {"link", fs::file_type::symlink, "a symbolic link, not a regular file"}};
    if (devices) {
        targets.push_back({"device", fs::file_type::character, "a device, not a regular file"});
    }
    const auto entries = [this] {
        return std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
    };
    const auto before = entries();
    for (const Target& target : targets) {
        const std::string out = path(target.name);
        for (const auto& arguments : std::vector<std::vector<std::string>>{
                 {"render", demo, out, "--soundfont", testing::smallSoundFont},
                 {"loud", demo, out},
                 {"smf-to-clip", demo, out},
                 {"clip-to-smf", clip, out}}) {
            SCOPED_TRACE(arguments[0] + " to " + target.name);
            const auto run = tool(arguments);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("cannot "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(" is " + target.problem), std::string::npos) << run.err;
            EXPECT_EQ(fs::symlink_status(out).type(), target.type);
            EXPECT_EQ(entries(), before);
        }
    }
    EXPECT_EQ(read("victim.mid"), keep);
}

// A name of up to 255 bytes is a name the folder takes, and so an OUT every command can write.
TEST_F(ParvelToolTest, WritersTakeAnOutputNameOfAnyLegalLength) {
    const std::string clip = path("song.midi2");
    ASSERT_EQ(tool({"smf-to-clip", demo, clip}).status, 0);
    for (const std::size_t length : {248u, 255u}) {
        const std::string out = path(std::string(length - 4, 'o') + ".out");
        for (const auto& arguments : std::vector<std::vector<std::string>>{
                 {"render", demo, out, "--soundfont", testing::smallSoundFont, "--sample-rate", "8000"},
                 {"loud", demo, out},
                 {"smf-to-clip", demo, out},
                 {"clip-to-smf", clip, out}}) {
            SCOPED_TRACE(arguments[0] + " to a name of " + std::to_string(length) + " bytes");
            const auto run = tool(arguments);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::is_regular_file(out));
            fs::remove(out);
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// A SoundFont the user names that cannot be used is an error, never replaced by the default.
TEST_F(ParvelToolTest, RenderRefusesAChosenSoundFontThatCannotBeUsed) {
    const std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(soundFont)) {
        GTEST_SKIP() << "no TimGM6mb SoundFont";
    }
    const auto cut = writeCutSoundFont(soundFont);
    const auto text = write("text.sf2", {'n', 'o', 't', 'e', 's'});
    const Bytes keep{'k', 'e', 'e', 'p'};
    const auto out = write("out.wav", keep);
    struct Case {
        std::string soundFont;
        std::string variable;
        std::string reason;
    };
    for (const Case& c : {Case{path("missing.sf2"), "", "could not be loaded: file not found"},
                          Case{text, "", "could not be loaded: not a SoundFont that could be read"},
                          Case{cut, "", "could not be loaded: truncated: 100000 of the 5969788 bytes"},
                          Case{"", cut, "from PARVEL_SOUNDFONT could not be loaded: truncated"}}) {
        SCOPED_TRACE(c.reason);
        if (c.variable.empty()) {
            ::unsetenv("PARVEL_SOUNDFONT");
        } else {
            ::setenv("PARVEL_SOUNDFONT", c.variable.c_str(), 1);
        }
        std::vector<std::string> arguments{"render", demo, out};
        if (!c.soundFont.empty()) {
            arguments.insert(arguments.end(), {"--soundfont", c.soundFont});
        }
        const auto run = tool(arguments);
        ::unsetenv("PARVEL_SOUNDFONT");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.soundFont.empty() ? c.variable : c.soundFont), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(read("out.wav"), keep);
    }
}

// One delta of 0x0FFFFFFF ticks is 388 hours of song: refused at once, not after writing 4 GiB.
TEST_F(ParvelToolTest, RenderRefusesASongTooLongForAWavFileUpFront) {
    const Bytes song{'M', 'T', 'h', 'd', 0, 0, 0, 6,    0,    0,    0,    1,    0,    96, 'M',
                     'T', 'r', 'k', 0,   0, 0, 7, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0};
    ASSERT_EQ(song.size(), 29u);
    const auto run = tool({"render", write("long.mid", song), path("long.wav"), "--soundfont",
                           "/usr/share/sounds/sf2/TimGM6mb.sf2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find("The song is too long for a WAV file: 1398101.328125 s at 44100 Hz, and a WAV file "
                     "holds at most 24342 s of song."),
        std::string::npos)
        << run.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Runs the program itself with stdout and stderr to files in the test's folder.
std::optional<pid_t> spawnTool(const std::vector<std::string>& arguments, const fs::path& log) {
    std::vector<std::string> all{PARVEL_TOOL_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? std::nullopt : std::optional<pid_t>(pid);
}

// The synthesizer's loaders print "CRITICAL" lines of their own on a cut-off SoundFont: the program
// gives its one message instead.
TEST_F(ParvelToolTest, ATruncatedSoundFontGivesOneMessageAndNoLoaderNoise) {
    const std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(soundFont)) {
        GTEST_SKIP() << "no TimGM6mb SoundFont";
    }
    const auto cut = writeCutSoundFont(soundFont);
    const auto pid = spawnTool({"render", demo, path("out.wav"), "--soundfont", cut}, path("log"));
    ASSERT_TRUE(pid);
    int status = 0;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ifstream log(path("log"));
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "parvel-tool: cannot render demo-song.mid: The chosen SoundFont " + cut +
                  " could not be loaded: truncated: 100000 of the 5969788 bytes its header declares.\n");
    EXPECT_FALSE(fs::exists(path("out.wav")));
}

// Ctrl+C or SIGTERM during a render leaves neither OUT nor its temporary file.
TEST_F(ParvelToolTest, AnInterruptedRenderLeavesNothingBehind) {
    const std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(soundFont)) {
        GTEST_SKIP() << "no TimGM6mb SoundFont";
    }
    // One note held for an hour: minutes of rendering.
    const Bytes song{'M', 'T', 'h', 'd', 0,  0, 0,    6,  0,   0,    0,    1,    0,  1, 'M',  'T',  'r',
                     'k', 0,   0,   0,   12, 0, 0x90, 60, 100, 0x9C, 0x20, 0x80, 60, 0, 0xFF, 0x2F, 0};
    const auto in = write("held.mid", song);
    fs::create_directories(path("out"));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const auto pid =
            spawnTool({"render", in, path("out/held.wav"), "--soundfont", soundFont}, path("log"));
        ASSERT_TRUE(pid);
        // Interrupted once the temporary file exists and is growing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (const auto& entry : fs::directory_iterator(path("out"))) {
                writing = writing || entry.file_size() > 1000000;
            }
        }
        EXPECT_TRUE(writing);
        ::kill(*pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(fs::is_empty(path("out")));
        std::ifstream log(path("log"));
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("The render was interrupted."), std::string::npos) << text;
    }
}

} // namespace
} // namespace parvel
