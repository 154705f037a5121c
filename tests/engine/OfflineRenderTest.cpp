#include "engine/OfflineRenderer.h"
#include "sequence/TempoMap.h"

#include "support/TestFolder.h"
#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvel {
namespace {

using testing::hex;
using testing::smallSoundFont;
using testing::TestSong;

// Without reverb and chorus, whose modulation runs on from the start, two renders of the same notes
// are sample for sample the same wherever they start.
std::unique_ptr<OfflineRenderer> renderer(SampleRate rate = SampleRate{44100}, bool effects = true) {
    auto made = OfflineRenderer::make({smallSoundFont, rate, "", effects});
    EXPECT_TRUE(made.hasValue()) << (made ? "" : made.error().description);
    return made.hasValue() ? std::move(made).value() : nullptr;
}

StereoBuffer render(const Bytes& smf, Seconds from, Seconds length, SampleRate rate = SampleRate{44100},
                    bool effects = true) {
    auto r = renderer(rate, effects);
    EXPECT_TRUE(r->load(smf).hasValue()) << hex(smf);
    r->play(from);
    return r->render(samplesOf(length, rate));
}

float level(const StereoBuffer& audio, std::size_t i) {
    return std::fabs(audio.left[i]) + std::fabs(audio.right[i]);
}

std::int64_t onset(const StereoBuffer& audio, float threshold = 1e-4f) {
    for (std::size_t i = 0; i < audio.left.size(); ++i) {
        if (level(audio, i) > threshold) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

float peak(const StereoBuffer& audio, std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < std::min(to, audio.left.size()); ++i) {
        p = std::max(p, level(audio, i));
    }
    return p;
}

// RMS difference of two renders over `frames` frames from each one's onset.
double distance(const StereoBuffer& a, const StereoBuffer& b, std::size_t frames) {
    const auto startA = static_cast<std::size_t>(onset(a));
    const auto startB = static_cast<std::size_t>(onset(b));
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double dl = a.left.at(startA + i) - b.left.at(startB + i);
        const double dr = a.right.at(startA + i) - b.right.at(startB + i);
        sum += dl * dl + dr * dr;
    }
    return std::sqrt(sum / static_cast<double>(frames));
}

constexpr int synthesizerBlock = 64;

struct OnTimeCase {
    const char* name;
    Bytes smf;
    double noteSeconds;
    SampleRate rate;
};

// Tempo changes that add up to exactly one second at tick 1400 (division 1000): 400 one-tick segments
// of assorted tempos, then one quarter note filling the rest.
Bytes hundredsOfTempoChanges() {
    std::mt19937 random(5);
    TestSong song(1000);
    song.track();
    std::uint32_t micros = 0;
    for (std::uint32_t tick = 0; tick < 400; ++tick) {
        const std::uint32_t tempo = 1000 * (300 + random() % 600);
        song.tempo(tick, tempo);
        micros += tempo / 1000;
    }
    song.tempo(400, 1000000 - micros);
    song.note(1400, 0, 60, 100, 500);
    return song.bytes();
}

std::vector<OnTimeCase> onTimeCases() {
    return {
        {"TempoChanges",
         TestSong(480).tempo(0, 250000).tempo(960, 1000000).note(1200, 0, 60, 100, 480).bytes(), 1.0,
         SampleRate{44100}},
        {"HundredsOfTempoChanges", hundredsOfTempoChanges(), 1.0, SampleRate{44100}},
        {"HundredsOfTempoChangesAt48k", hundredsOfTempoChanges(), 1.0, SampleRate{48000}},
        {"Smpte25", TestSong(0xE728).tempo(0, 2000000).note(1000, 0, 60, 100, 500).bytes(), 1.0,
         SampleRate{44100}},
        {"Smpte2997", TestSong(0xE350).note(2400, 0, 60, 100, 500).bytes(), 1.001, SampleRate{44100}},
        {"Smpte30AfterSeconds", TestSong(0xE250).note(2400 * 30, 0, 60, 100, 500).bytes(), 30.0,
         SampleRate{22050}},
    };
}

void PrintTo(const OnTimeCase& c, std::ostream* os) {
    *os << c.name << ": " << hex(c.smf);
}

class NoteTiming : public ::testing::TestWithParam<OnTimeCase> {};

// Compared with the same note rendered at time 0, which takes the instrument's attack out: the note
// must start within one synthesizer block after its exact frame, never before it.
TEST_P(NoteTiming, StartsWithinOneBlockOfItsTime) {
    const OnTimeCase& c = GetParam();
    const StereoBuffer reference =
        render(TestSong(480).note(0, 0, 60, 100, 480).bytes(), {}, Seconds{0.5}, c.rate);
    const std::int64_t referenceOnset = onset(reference);
    ASSERT_GE(referenceOnset, 0);
    const StereoBuffer audio = render(c.smf, {}, Seconds{c.noteSeconds + 0.2}, c.rate);
    const std::int64_t expectedFrame = samplesOf(Seconds{c.noteSeconds}, c.rate).count;
    const std::int64_t lateness = onset(audio) - referenceOnset - expectedFrame;
    EXPECT_GE(lateness, 0);
    EXPECT_LT(lateness, synthesizerBlock);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteTiming, ::testing::ValuesIn(onTimeCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct ChaseCase {
    const char* name;
    std::function<void(TestSong&)> setup; // before tick 480 (0.5 s)
    std::uint8_t channel = 0;
    std::uint8_t key = 67;
};

void PrintTo(const ChaseCase& c, std::ostream* os) {
    *os << c.name;
}

class ChaseAfterSeek : public ::testing::TestWithParam<ChaseCase> {};

// A note at 2 s entered by seeking to 1.5 s must sound exactly like the same note played from the
// start, and unlike the note without what came before the seek point.
TEST_P(ChaseAfterSeek, SoundsAsIfPlayedFromTheStart) {
    const ChaseCase& c = GetParam();
    const auto song = [&](bool withSetup) {
        TestSong smf(480);
        smf.track();
        if (withSetup) {
            c.setup(smf);
        }
        smf.note(1920, c.channel, c.key, 100, 240).endAt(2880);
        return smf.bytes();
    };
    const SampleRate rate{44100};
    const Seconds length{1.2};
    const StereoBuffer fromStart = render(song(true), {}, Seconds{2.0 + length.value}, rate, false);
    const StereoBuffer seeked = render(song(true), Seconds{1.5}, length, rate, false);
    const StereoBuffer without = render(song(false), Seconds{1.5}, length, rate, false);
    const std::size_t window = 30000;
    EXPECT_LT(distance(seeked, fromStart, window), 1e-6);
    EXPECT_GT(distance(seeked, without, window), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChaseAfterSeek,
    ::testing::Values(
        ChaseCase{"Program", [](TestSong& s) { s.program(100, 0, 40); }},
        ChaseCase{"DrumKit", [](TestSong& s) { s.program(100, 9, 25); }, 9, 38},
        ChaseCase{"Volume", [](TestSong& s) { s.controller(100, 0, 7, 30); }},
        ChaseCase{"Expression", [](TestSong& s) { s.controller(50, 0, 11, 20).controller(100, 0, 11, 45); }},
        ChaseCase{"Pan", [](TestSong& s) { s.controller(100, 0, 10, 0); }},
        ChaseCase{"BendWithRange",
                  [](TestSong& s) {
                      s.controller(10, 0, 101, 0).controller(10, 0, 100, 0).controller(10, 0, 6, 12);
                      s.event(100, {0xE0, 0x00, 0x60});
                  }},
        ChaseCase{"ChannelPressure",
                  [](TestSong& s) {
                      s.program(0, 0, 40).event(100, {0xD0, 127});
                  }},
        ChaseCase{"SustainPedal", [](TestSong& s) { s.controller(100, 0, 64, 127); }},
        ChaseCase{"ProgramThenReset",
                  [](TestSong& s) {
                      s.program(0, 0, 40).controller(10, 0, 7, 30);
                      s.sysex(200, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).program(300, 0, 19);
                  }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Entering a song exactly at a note's time, as given by the song itself, plays that note at once,
// also where the time is no whole number of frames.
TEST(OfflineRender, ANoteExactlyAtTheSeekTargetSounds) {
    TestSong smf(480);
    smf.track().tempo(0, 333333).note(1000, 0, 60, 100, 480).note(1000, 1, 67, 100, 480).endAt(2000);
    auto r = renderer();
    ASSERT_TRUE(r->load(smf.bytes()).hasValue());
    const Seconds noteTime = TempoMap(480, {{Ticks{0}, 333333}}).secondsAt(Ticks{1000});
    r->play(noteTime);
    const StereoBuffer audio = r->render(Samples{4410});
    const std::int64_t start = onset(audio);
    EXPECT_GE(start, 0);
    EXPECT_LT(start, 2 * synthesizerBlock);
    EXPECT_EQ(r->activeVoiceCount(), 2);
}

// Long notes under both pedals, on several channels.
Bytes heldNotes() {
    TestSong smf(480);
    smf.track().controller(0, 0, 64, 127).program(0, 1, 48);
    smf.note(0, 0, 60, 100, 9600)
        .note(0, 0, 64, 100, 100)
        .controller(10, 0, 66, 127)
        .note(5, 1, 55, 100, 9600);
    smf.note(0, 9, 38, 120, 9600).endAt(19200);
    return smf.bytes();
}

TEST(OfflineRender, StopLeavesNoNoteSounding) {
    auto r = renderer();
    ASSERT_TRUE(r->load(heldNotes()).hasValue());
    r->play();
    r->render(Samples{22050});
    ASSERT_GT(r->activeVoiceCount(), 0);
    r->stop();
    EXPECT_FALSE(r->isPlaying());
    EXPECT_NEAR(r->position().value, 0.5, 0.01);
    const StereoBuffer after = r->render(Samples{44100 * 4});
    EXPECT_EQ(r->activeVoiceCount(), 0);
    EXPECT_LT(peak(after, 44100 * 3, 44100 * 4), 1e-4f);
    EXPECT_NEAR(r->position().value, 0.5, 0.01);
}

TEST(OfflineRender, SeekSilencesTheNotesThatWereSounding) {
    auto r = renderer();
    ASSERT_TRUE(r->load(heldNotes()).hasValue());
    r->play();
    const StereoBuffer before = r->render(Samples{22050});
    ASSERT_GT(r->activeVoiceCount(), 0);
    r->play(Seconds{5.0}); // the notes are held there, but they started before it
    EXPECT_TRUE(r->isPlaying());
    const StereoBuffer after = r->render(Samples{4410});
    EXPECT_EQ(r->activeVoiceCount(), 0);
    // What is left is the reverb of what was cut, far below the notes.
    EXPECT_LT(peak(after, synthesizerBlock, after.left.size()), 0.01f * peak(before, 0, before.left.size()));
    EXPECT_NEAR(r->position().value, 5.1, 0.001);
    const StereoBuffer later = r->render(Samples{44100 * 2});
    EXPECT_LT(peak(later, 44100, 44100 * 2), 1e-4f);
}

// A note still on when the song ends is released there; its release tail is not cut.
TEST(OfflineRender, EndOfSongReleasesHangingNotesAndKeepsTheirTail) {
    TestSong smf(480);
    smf.track().controller(0, 0, 64, 127).event(0, {0x90, 60, 110}).endAt(960);
    auto r = renderer();
    ASSERT_TRUE(r->load(smf.bytes()).hasValue());
    r->play();
    const StereoBuffer audio = r->render(Samples{44100 + 4410});
    EXPECT_FALSE(r->isPlaying());
    EXPECT_DOUBLE_EQ(r->position().value, 1.0);
    const float beforeEnd = peak(audio, 44100 - 4410, 44100);
    EXPECT_GT(peak(audio, 44100 + 64, 44100 + 441), 0.1f * beforeEnd);
    const StereoBuffer later = r->render(Samples{44100 * 4});
    EXPECT_EQ(r->activeVoiceCount(), 0);
    EXPECT_LT(peak(later, 44100 * 3, 44100 * 4), 1e-4f);
}

TEST(OfflineRender, RenderToBufferRunsPastTheEndUntilInaudible) {
    const Bytes smf = TestSong(480).note(0, 0, 60, 100, 480).bytes();
    auto audio = renderToBuffer(smf, {smallSoundFont, SampleRate{44100}});
    ASSERT_TRUE(audio.hasValue());
    const std::size_t frames = audio->left.size();
    EXPECT_GT(frames, 22050u + 441u);
    EXPECT_LT(frames, 22050u + static_cast<std::size_t>(44100 * maxRenderTail.value) + 4096u);
    EXPECT_LT(peak(audio.value(), frames - 1024, frames), 0.001f) << "the tail ends below -60 dBFS";
    EXPECT_GT(peak(audio.value(), 22050, 22050 + 441), 0.001f) << "the release right after the end is kept";
}

std::uint32_t u32At(const std::string& data, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
}

TEST(OfflineRender, RenderToWavWritesA16BitStereoFileInOneStep) {
    const auto dir = testing::freshTestFolder("parvel-render-test");
    const auto path = dir / "song.wav";
    const Bytes smf =
        TestSong(480).tempo(0, 250000).note(0, 0, 60, 100, 960).note(960, 0, 64, 100, 960).bytes();
    std::vector<double> progress;
    auto summary =
        renderToWav(smf, path, {smallSoundFont, SampleRate{22050}}, [&](double f) { progress.push_back(f); });
    ASSERT_TRUE(summary.hasValue()) << summary.error().description;
    EXPECT_DOUBLE_EQ(summary->songDuration.value, 1.0);
    EXPECT_EQ(summary->soundFontPath, smallSoundFont);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(data.size(), 44u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(data, 4), data.size() - 8);
    EXPECT_EQ(u32At(data, 20) & 0xFFFF, 1u); // PCM
    EXPECT_EQ(u32At(data, 20) >> 16, 2u);    // stereo
    EXPECT_EQ(u32At(data, 24), 22050u);
    EXPECT_EQ(u32At(data, 32) >> 16, 16u); // bits per sample
    EXPECT_EQ(data.substr(36, 4), "data");
    EXPECT_EQ(u32At(data, 40), summary->frames.count * 4);
    EXPECT_EQ(data.size(), 44u + summary->frames.count * 4);
    EXPECT_GT(summary->frames.count, 22050);
    // Only the finished file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}),
              1);
    std::filesystem::remove_all(dir);
}

TEST(OfflineRender, RenderToWavFailuresLeaveNothingBehind) {
    const auto dir = testing::freshTestFolder("parvel-render-test");
    const Bytes smf = TestSong(480).note(0, 0, 60, 100, 10).bytes();
    using Kind = MIDIFilePlayerError::Kind;
    auto missingFolder = renderToWav(smf, dir / "missing" / "out.wav", {smallSoundFont, SampleRate{44100}});
    ASSERT_FALSE(missingFolder.hasValue());
    EXPECT_EQ(missingFolder.error().kind, Kind::outputUnwritable);
    auto badSong = renderToWav(Bytes{1, 2, 3}, dir / "bad.wav", {smallSoundFont, SampleRate{44100}});
    ASSERT_FALSE(badSong.hasValue());
    EXPECT_EQ(badSong.error().kind, Kind::songUnplayable);
    EXPECT_EQ(badSong.error().description, "The data is not a Standard MIDI File.");
    auto noSoundFont =
        renderToWav(smf, dir / "none.wav", {(dir / "none.sf2").string(), SampleRate{44100}, ""});
    ASSERT_FALSE(noSoundFont.hasValue());
    EXPECT_EQ(noSoundFont.error().kind, Kind::soundFontMissing);
    { std::ofstream(dir / "junk.sf2") << "not a SoundFont"; }
    auto junkSoundFont =
        renderToWav(smf, dir / "junk.wav", {(dir / "junk.sf2").string(), SampleRate{44100}, ""});
    std::filesystem::remove(dir / "junk.sf2");
    ASSERT_FALSE(junkSoundFont.hasValue());
    EXPECT_EQ(junkSoundFont.error().kind, Kind::soundFontUnreadable);
    auto badRate = renderToWav(smf, dir / "rate.wav", {smallSoundFont, SampleRate{1000}});
    ASSERT_FALSE(badRate.hasValue());
    EXPECT_EQ(badRate.error().kind, Kind::audioUnavailable);
    EXPECT_EQ(badRate.error().description, "The sample rate must be between 8000 and 96000 Hz.");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

// Anyone who can write the output's folder may plant a symlink or a FIFO under a temporary name a
// renderer could pick (OUT.tmp-PID-0 was such a name); neither is followed or waited on.
TEST(OfflineRender, RenderToWavIgnoresWhatIsPlantedUnderAGuessableTemporaryName) {
    const auto dir = testing::freshTestFolder("parvel-render-test");
    const Bytes smf = TestSong(480).note(0, 0, 60, 100, 10).bytes();
    const auto victim = dir / "victim";
    { std::ofstream(victim) << "keep"; }
    const auto symlinked = dir / "symlinked.wav";
    std::filesystem::create_symlink(victim, symlinked.string() + ".tmp-" + std::to_string(::getpid()) + "-0");
    const auto piped = dir / "piped.wav";
    ASSERT_EQ(::mkfifo((piped.string() + ".tmp-" + std::to_string(::getpid()) + "-1").c_str(), 0600), 0);

    for (const auto& target : {symlinked, piped}) {
        auto summary = renderToWav(smf, target, {smallSoundFont, SampleRate{22050}});
        ASSERT_TRUE(summary.hasValue()) << summary.error().description;
        EXPECT_GT(std::filesystem::file_size(target), 44u);
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
    // The victim, the two results and the two planted entries, nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}),
              5);
    std::filesystem::remove_all(dir);
}

// A disk that fills up (here: a file size limit, which fails writes the same way without root) ends
// the render at its first failed write, and the error names OUT and the operating system's reason.
TEST(OfflineRender, RenderToWavStopsAtTheFirstFailedWriteAndSaysWhy) {
    const auto dir = testing::freshTestFolder("parvel-render-test");
    const auto target = dir / "full.wav";
    // A minute of song: 1.9 MB at 8000 Hz, against a limit of 64 KiB.
    const Bytes smf = TestSong(480).note(0, 0, 60, 100, 480 * 120).bytes();
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    double reached = 0;
    auto summary = renderToWav(smf, target, {smallSoundFont, SampleRate{8000}},
                               [&](double fraction) { reached = fraction; });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(summary.hasValue());
    EXPECT_EQ(summary.error().description, "Could not write " + target.string() + ": File too large.");
    EXPECT_LT(reached, 0.1);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

// A block of a dense song can take the synthesizer seconds (each note it is sent looks through every
// voice for one to steal); a cancel is seen between two events, not after the block. Here sending
// takes about two seconds per second of song, and the cancel comes after 50 ms: what was rendered by
// then is a small part of the four seconds asked for, where a check per block of the caller's would
// have rendered them all.
TEST(OfflineRender, ACancelStopsARenderWithinTheBlockItComesIn) {
    const Bytes smf = testing::denseSong(3000, 800);
    std::atomic<bool> cancel{false};
    auto made = OfflineRenderer::make({smallSoundFont, SampleRate{44100}, "", false, 1, &cancel});
    ASSERT_TRUE(made.hasValue()) << made.error().description;
    OfflineRenderer& r = *made.value();
    ASSERT_TRUE(r.load(smf).hasValue());
    r.play();
    std::vector<float> left(44100 * 4, 1.0f), right(left.size(), 1.0f);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.store(true);
    });
    const std::size_t rendered = r.render(left, right);
    canceller.join();
    EXPECT_LT(rendered, left.size() / 4);
    EXPECT_TRUE(std::all_of(left.begin() + static_cast<std::ptrdiff_t>(rendered), left.end(),
                            [](float sample) { return sample == 0.0f; }));
    // Once cancelled, nothing more is rendered.
    EXPECT_EQ(r.render(std::span(left).first(4096), std::span(right).first(4096)), 0u);

    const auto dir = testing::freshTestFolder("parvel-render-test");
    auto toFile =
        renderToWav(smf, dir / "dense.wav", {smallSoundFont, SampleRate{44100}, "", false, 1, &cancel});
    ASSERT_FALSE(toFile.hasValue());
    EXPECT_EQ(toFile.error().description, "The render was interrupted.");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

// Arbitrary bytes that pass for a song play and seek without trouble, and everything falls silent.
TEST(OfflineRender, DamagedSongsPlayAndFallSilent) {
    std::mt19937 random(42);
    auto r = renderer(SampleRate{22050});
    const Bytes seed = heldNotes();
    for (int round = 0; round < 60; ++round) {
        Bytes data = seed;
        for (int e = 0; e < 12; ++e) {
            data[14 + random() % (data.size() - 14)] = static_cast<std::uint8_t>(random());
        }
        SCOPED_TRACE(hex(data));
        if (!r->load(data).hasValue()) {
            continue;
        }
        r->play(Seconds{static_cast<double>(random() % 100) / 100});
        r->render(Samples{2205});
        r->stop();
        r->render(Samples{22050 * 4});
        EXPECT_EQ(r->activeVoiceCount(), 0);
    }
}

} // namespace
} // namespace parvel
