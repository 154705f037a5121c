#include "engine/FluidSynthMIDIFilePlayer.h"
#include "engine/FluidSynthMIDIFilePlayerFactory.h"
#include "engine/PlaybackEngine.h"
#include "engine/SynthLog.h"

#include "HandDrivenAudioClock.h"
#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace parvel {
namespace {

using namespace std::chrono_literals;
using testing::smallSoundFont;
using testing::TestSong;

PlaybackEngineOptions silentEngine() {
    return {smallSoundFont, "silent", SampleRate{44100}, ""};
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Quarter notes at 120 per minute, `seconds` long.
Bytes song(double seconds) {
    TestSong smf(480);
    smf.track();
    const auto quarters = static_cast<std::uint32_t>(seconds * 2);
    for (std::uint32_t q = 0; q < quarters; ++q) {
        smf.note(q * 480, 0, static_cast<std::uint8_t>(60 + q % 12), 90, 400);
    }
    smf.endAt(quarters * 480);
    return smf.bytes();
}

class RealTimePlayer : public ::testing::Test {
protected:
    std::unique_ptr<FluidSynthMIDIFilePlayer> player(const Bytes& smf) {
        auto made = SequencedSong::make(smf, engine->sampleRate());
        EXPECT_TRUE(made.hasValue());
        return std::make_unique<FluidSynthMIDIFilePlayer>(
            engine, std::make_shared<const SequencedSong>(std::move(made).value()));
    }

    void SetUp() override {
        auto info = engine->waitUntilReady();
        ASSERT_TRUE(info.hasValue()) << info.error().description;
        EXPECT_EQ(info->outputName, "silent");
    }

    std::shared_ptr<PlaybackEngine> engine = std::make_shared<PlaybackEngine>(silentEngine());
};

TEST_F(RealTimePlayer, PlaysInRealTimeAndStopsAtTheEnd) {
    auto p = player(song(1.0));
    EXPECT_DOUBLE_EQ(p->duration(), 1.0);
    EXPECT_EQ(p->currentPosition(), 0.0);
    EXPECT_FALSE(p->isPlaying());
    p->prepareToPlay();
    p->play();
    EXPECT_TRUE(p->isPlaying());
    ASSERT_TRUE(eventually([&] { return p->currentPosition() > 0.2; }));
    EXPECT_TRUE(p->isPlaying());
    ASSERT_TRUE(eventually([&] { return !p->isPlaying(); }));
    EXPECT_DOUBLE_EQ(p->currentPosition(), 1.0);
    // At the end the player stays put, as when stopped: a new position does not start it.
    p->setCurrentPosition(0.25);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_DOUBLE_EQ(p->currentPosition(), 0.25);
}

// The test renders the audio itself: every position is the frames rendered over the sample rate.
class HandDrivenPlayer : public ::testing::Test {
protected:
    static constexpr int rate = 44100;

    std::unique_ptr<FluidSynthMIDIFilePlayer> player(const Bytes& smf) {
        auto made = SequencedSong::make(smf, engine->sampleRate());
        EXPECT_TRUE(made.hasValue());
        return std::make_unique<FluidSynthMIDIFilePlayer>(
            engine, std::make_shared<const SequencedSong>(std::move(made).value()));
    }

    static double at(std::int64_t frames) { return static_cast<double>(frames) / rate; }

    void SetUp() override {
        auto info = engine->waitUntilReady();
        ASSERT_TRUE(info.hasValue()) << info.error().description;
        EXPECT_EQ(info->outputName, "hand-driven");
    }

    // Declared before the engine, which it outlives.
    testing::HandDrivenAudioClock clock;
    std::shared_ptr<PlaybackEngine> engine = std::make_shared<PlaybackEngine>(
        PlaybackEngineOptions{smallSoundFont, "", SampleRate{rate}, "", {}, clock.opener()});
};

TEST_F(HandDrivenPlayer, StopKeepsThePositionAndPlayGoesOnFromThere) {
    auto p = player(song(20));
    p->play();
    EXPECT_EQ(p->currentPosition(), 0.0);
    ASSERT_TRUE(clock.render(22050));
    EXPECT_EQ(p->currentPosition(), at(22050));
    p->stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->currentPosition(), at(22050));
    ASSERT_TRUE(clock.render(4410));
    EXPECT_EQ(p->currentPosition(), at(22050));
    p->play();
    EXPECT_EQ(p->currentPosition(), at(22050));
    ASSERT_TRUE(clock.render(4410));
    EXPECT_EQ(p->currentPosition(), at(22050 + 4410));
    EXPECT_TRUE(p->isPlaying());
}

TEST_F(HandDrivenPlayer, PositionWritesMoveThePlayheadAlsoWhilePlaying) {
    auto p = player(song(20));
    p->setCurrentPosition(3.5);
    EXPECT_EQ(p->currentPosition(), 3.5);
    p->play();
    EXPECT_EQ(p->currentPosition(), 3.5);
    ASSERT_TRUE(clock.render(1000));
    EXPECT_EQ(p->currentPosition(), at(3 * rate + rate / 2 + 1000));
    p->setCurrentPosition(12.0);
    EXPECT_EQ(p->currentPosition(), 12.0);
    EXPECT_TRUE(p->isPlaying());
    ASSERT_TRUE(clock.render(rate / 10));
    EXPECT_EQ(p->currentPosition(), at(12 * rate + rate / 10));
    p->setCurrentPosition(-4);
    EXPECT_EQ(p->currentPosition(), 0.0);
    ASSERT_TRUE(clock.render(777));
    EXPECT_EQ(p->currentPosition(), at(777));
    p->setCurrentPosition(99);
    EXPECT_EQ(p->currentPosition(), 20.0);
    ASSERT_TRUE(clock.render(64));
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->currentPosition(), 20.0);
}

TEST_F(HandDrivenPlayer, PlaysToTheEndInExactlyTheSongsLength) {
    auto p = player(song(1.0));
    p->play();
    ASSERT_TRUE(clock.render(rate - 1));
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(p->currentPosition(), at(rate - 1));
    ASSERT_TRUE(clock.render(1));
    EXPECT_EQ(p->currentPosition(), 1.0);
    // The run ends at the synthesizer's next block start (blocks of 64 frames).
    ASSERT_TRUE(clock.render(64));
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->currentPosition(), 1.0);
}

TEST_F(RealTimePlayer, AnotherPlayerTakesOverTheSynthesizer) {
    auto first = player(song(20));
    auto second = player(song(20));
    first->play();
    ASSERT_TRUE(eventually([&] { return first->currentPosition() > 0.1; }));
    second->play();
    ASSERT_TRUE(eventually([&] { return !first->isPlaying(); }));
    const double leftAt = first->currentPosition();
    EXPECT_GT(leftAt, 0.1);
    EXPECT_LT(leftAt, 20.0);
    EXPECT_TRUE(second->isPlaying());
    ASSERT_TRUE(eventually([&] { return second->currentPosition() > 0.1; }));
    EXPECT_EQ(first->currentPosition(), leftAt);
}

// No periodic work while idle: the output closes once everything is silent, and opens again to play.
TEST_F(RealTimePlayer, TheOutputRunsOnlyWhileThereIsSomethingToHear) {
    ASSERT_TRUE(eventually([&] { return !engine->isOutputOpen(); }));
    {
        auto p = player(song(20));
        p->play();
        EXPECT_TRUE(eventually([&] { return engine->isOutputOpen(); }));
        ASSERT_TRUE(eventually([&] { return p->currentPosition() > 0.2; }));
        // Destroying a playing player releases its notes.
    }
    EXPECT_TRUE(eventually([&] { return !engine->isOutputOpen(); }));
    auto p = player(song(0.5));
    p->play();
    ASSERT_TRUE(eventually([&] { return !p->isPlaying(); }));
    EXPECT_TRUE(eventually([&] { return !engine->isOutputOpen(); }));
}

// With the full General MIDI SoundFont, released voices (cymbals, pads) can stay allocated long after
// they are inaudible; a stopped song must still let the output close.
TEST(RealTimePlayerGM, StoppingASongLetsTheOutputClose) {
    if (!std::filesystem::exists(defaultSystemSoundFontPath)) {
        GTEST_SKIP() << "no system General MIDI SoundFont";
    }
    auto engine = std::make_shared<PlaybackEngine>(
        PlaybackEngineOptions{defaultSystemSoundFontPath, "silent", SampleRate{44100}, ""});
    ASSERT_TRUE(engine->waitUntilReady().hasValue());
    // Drums, a bass and a string pad, as most songs have.
    TestSong smf(480);
    smf.track();
    smf.program(0, 1, 33).program(0, 2, 48);
    for (std::uint32_t beat = 0; beat < 40; ++beat) {
        smf.note(beat * 480, 9, beat % 2 ? 38 : 36, 110, 120).note(beat * 480, 9, 49, 90, 120);
        smf.note(beat * 480, 1, 40, 100, 400);
    }
    for (std::uint8_t key : {55, 60, 64, 67}) {
        smf.note(0, 2, key, 100, 480 * 40);
    }
    smf.endAt(480 * 40);
    auto made = SequencedSong::make(smf.bytes(), engine->sampleRate());
    ASSERT_TRUE(made.hasValue());
    FluidSynthMIDIFilePlayer p(engine, std::make_shared<const SequencedSong>(std::move(made).value()));
    p.play();
    ASSERT_TRUE(eventually([&] { return p.currentPosition() > 2.0 && engine->isOutputOpen(); }));
    p.stop();
    EXPECT_TRUE(eventually([&] { return !engine->isOutputOpen(); }, 8000ms));
}

// Many commands in a burst, as when dragging across the timeline.
TEST_F(RealTimePlayer, ABurstOfCommandsEndsInTheLastOne) {
    auto p = player(song(30));
    p->play();
    for (int i = 0; i < 500; ++i) {
        p->setCurrentPosition((i % 50) * 0.5);
        if (i % 7 == 0) {
            p->stop();
            p->play();
        }
    }
    p->setCurrentPosition(10.0);
    ASSERT_TRUE(eventually([&] { return p->currentPosition() > 10.1; }));
    EXPECT_LT(p->currentPosition(), 13.0);
    p->stop();
    EXPECT_FALSE(p->isPlaying());
}

// Changes the environment on the test's thread, before the engine that reads it is made.
// NOLINTBEGIN(concurrency-mt-unsafe)
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};
// NOLINTEND(concurrency-mt-unsafe)

// An engine told to load when asked touches no SoundFont until then (a window that shows first), and
// one that ends before it is asked ends at once.
TEST(PlaybackEngineLoading, WhenAskedItLoadsOnlyOnceAskedAndEndsWithoutHavingBeenAsked) {
    PlaybackEngineOptions options = silentEngine();
    options.loadWhenAsked = true;
    {
        PlaybackEngine engine(options);
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(engine.readiness().has_value());
        engine.startLoading();
        engine.startLoading();
        const PlaybackEngineReadiness info = engine.waitUntilReady();
        ASSERT_TRUE(info.hasValue()) << info.error().description;
        EXPECT_EQ(info->soundFontPath, smallSoundFont);
    }
    const auto started = std::chrono::steady_clock::now();
    { PlaybackEngine never(options); }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// A SoundFont the user chose (the setting, else the variable) that cannot be used is an error naming
// it and why, never silently replaced by the next one; the system default's failure says how to
// choose another.
TEST(PlayerFactory, AChosenSoundFontThatFailsIsNotReplaced) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("parvel-factory-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto notASoundFont = dir / "notes.sf2";
    std::ofstream(notASoundFont) << "not a SoundFont";
    const std::string working = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    const std::string setting = (dir / "setting.sf2").string();
    struct Case {
        std::string setting;
        const char* variable;
        std::string system;
        std::string expected;
        MIDIFilePlayerError::Kind kind;
    };
    const std::vector<Case> cases{
        {setting, nullptr, working,
         "The chosen SoundFont " + setting + " could not be loaded: file not found.",
         MIDIFilePlayerError::Kind::soundFontMissing},
        {setting, notASoundFont.c_str(), working,
         "The chosen SoundFont " + setting + " could not be loaded: file not found.",
         MIDIFilePlayerError::Kind::soundFontMissing},
        {"", notASoundFont.c_str(), working,
         "The SoundFont " + notASoundFont.string() +
             " from PARVEL_SOUNDFONT could not be loaded: not a SoundFont that could be read.",
         MIDIFilePlayerError::Kind::soundFontUnreadable},
        {"", nullptr, (dir / "system.sf2").string(),
         "No SoundFont could be loaded. Tried: " + (dir / "system.sf2").string() +
             " (the system default: file not found). PARVEL_SOUNDFONT is not set. Install a General MIDI "
             "SoundFont or set PARVEL_SOUNDFONT to the path of an .sf2 file.",
         MIDIFilePlayerError::Kind::soundFontMissing},
    };
    const Bytes smf = song(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnvironment variable("PARVEL_SOUNDFONT", c.variable);
        FluidSynthMIDIFilePlayerFactory factory({c.setting, "silent", SampleRate{44100}, c.system});
        // Once the SoundFont has failed, every player the factory is asked for answers with that failure.
        ASSERT_FALSE(factory.engineInfo().hasValue());
        auto made = factory.makePlayer(smf);
        ASSERT_FALSE(made.hasValue());
        EXPECT_EQ(made.error().description, c.expected);
        EXPECT_EQ(made.error().kind, c.kind);
    }
    std::filesystem::remove_all(dir);
}

TEST(PlayerFactory, TheVariableChoosesTheSoundFontWhenNoSettingDoes) {
    ScopedEnvironment variable("PARVEL_SOUNDFONT", smallSoundFont);
    FluidSynthMIDIFilePlayerFactory factory({"", "silent", SampleRate{44100}, "/nonexistent/default.sf2"});
    auto info = factory.engineInfo();
    ASSERT_TRUE(info.hasValue()) << info.error().description;
    EXPECT_EQ(info->soundFontPath, smallSoundFont);
    EXPECT_EQ(info->outputName, "silent");

    auto bad = factory.makePlayer(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6});
    ASSERT_FALSE(bad.hasValue());
    EXPECT_EQ(bad.error().description, "The data is not a Standard MIDI File.");
    auto made = factory.makePlayer(song(2));
    ASSERT_TRUE(made.hasValue());
    EXPECT_DOUBLE_EQ(made.value()->duration(), 2.0);
}

// Nothing waits for the SoundFont: a player made and started before it has loaded plays once it has.
TEST(PlayerFactory, APlayerStartedBeforeTheSoundFontIsReadyPlaysOnceItIs) {
    FluidSynthMIDIFilePlayerFactory factory(silentEngine());
    std::atomic<int> readyCalls{0};
    auto sequenced = factory.sequenceForPlayback(song(2));
    ASSERT_TRUE(sequenced.hasValue());
    auto made = factory.makePlayer(sequenced.value());
    ASSERT_TRUE(made.hasValue());
    MIDIFilePlayer& p = *made.value();
    p.play();
    EXPECT_TRUE(p.isPlaying());
    factory.engine().whenReady([&](const PlaybackEngineReadiness& ready) {
        EXPECT_TRUE(ready.hasValue());
        ++readyCalls;
    });
    ASSERT_TRUE(eventually([&] { return p.currentPosition() > 0.1; }));
    EXPECT_EQ(readyCalls.load(), 1);
    EXPECT_EQ(factory.sequenceForPlayback(Bytes{'M', 'T', 'h', 'd'}).error().kind,
              MIDIFilePlayerError::Kind::songUnplayable);
}

// Without a SoundFont a started player stops where it was, and later commands fail at once.
TEST(PlayerFactory, APlayerWithoutASoundFontStaysWhereItWas) {
    FluidSynthMIDIFilePlayerFactory factory({"", "silent", SampleRate{44100}, "/nonexistent/default.sf2"});
    auto made = factory.makePlayer(factory.sequenceForPlayback(song(5)).value());
    if (!made) {
        GTEST_SKIP() << "loading had already failed";
    }
    MIDIFilePlayer& p = *made.value();
    p.setCurrentPosition(1.5);
    p.play();
    ASSERT_TRUE(eventually([&] { return !p.isPlaying(); }));
    EXPECT_EQ(p.currentPosition(), 1.5);
    p.play();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(factory.engine().stop(std::make_shared<PlaybackStatus>()).error().kind,
              MIDIFilePlayerError::Kind::soundFontMissing);
}

// The synthesizer's messages from the audio thread reach the sink, later, from the engine's thread.
TEST(SynthLog, MessagesFromTheAudioThreadReachTheSink) {
    std::mutex mutex;
    std::vector<std::string> messages;
    setSynthLogSink([&](SynthLogLevel, std::string message) {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(message));
    });
    {
        auto engine = std::make_shared<PlaybackEngine>(silentEngine());
        ASSERT_TRUE(engine->waitUntilReady().hasValue());
        TestSong smf(480);
        smf.track();
        // A bank the SoundFont lacks: the synthesizer says so while rendering.
        smf.controller(0, 3, 0, 99).program(0, 3, 77).note(10, 3, 60, 100, 400).endAt(480);
        auto made = SequencedSong::make(smf.bytes(), engine->sampleRate());
        ASSERT_TRUE(made.hasValue());
        FluidSynthMIDIFilePlayer p(engine, std::make_shared<const SequencedSong>(std::move(made).value()));
        p.play();
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return std::any_of(messages.begin(), messages.end(),
                               [](const std::string& m) { return m.find("not found") != std::string::npos; });
        })) << messages.size();
    }
    setSynthLogSink(nullptr);
}

// Runs only where a PulseAudio (or PipeWire pulse) server is reachable without starting one.
TEST(PulseAudioOutput, PlaysThroughTheServer) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR"); // NOLINT(concurrency-mt-unsafe)
    const bool reachable =
        std::getenv("PULSE_SERVER") != nullptr || // NOLINT(concurrency-mt-unsafe)
        (runtime && std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native"));
    if (!reachable) {
        GTEST_SKIP() << "no PulseAudio server";
    }
    FluidSynthMIDIFilePlayerFactory factory({smallSoundFont, "pulseaudio", SampleRate{44100}, ""});
    auto info = factory.engineInfo();
    ASSERT_TRUE(info.hasValue()) << info.error().description;
    if (info->outputName != "pulseaudio") {
        GTEST_SKIP() << "the server did not take the stream: " << info->outputFailures;
    }
    auto made = factory.makePlayer(song(0.5));
    ASSERT_TRUE(made.hasValue());
    MIDIFilePlayer& p = *made.value();
    p.play();
    ASSERT_TRUE(eventually([&] { return p.currentPosition() > 0.1; }));
    ASSERT_TRUE(eventually([&] { return !p.isPlaying(); }));
    EXPECT_DOUBLE_EQ(p.currentPosition(), 0.5);
}

} // namespace
} // namespace parvel
