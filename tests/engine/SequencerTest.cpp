#include "engine/Sequencer.h"
#include "engine/Synthesizer.h"
#include "sequence/ChannelStateChase.h"

#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace parvel {
namespace {

using testing::smallSoundFont;
using testing::TestSong;

// At 48 kHz and the default tempo a tick of division 480 is exactly 50 frames.
constexpr SampleRate rate{48000};
constexpr std::int64_t framesPerTick = 50;
constexpr int block = 64;

struct Audio {
    std::vector<float> left;
    std::vector<float> right;
};

// Without effects, whose modulation runs on from the start, equal input gives equal samples.
std::unique_ptr<Synthesizer> synthesizer() {
    auto made = Synthesizer::load({smallSoundFont, rate, "", false});
    EXPECT_TRUE(made.hasValue()) << (made ? "" : made.error().description);
    return made.hasValue() ? std::move(made).value() : nullptr;
}

SequencedSong sequenced(const Bytes& smf) {
    auto song = SequencedSong::make(smf, rate);
    EXPECT_TRUE(song.hasValue()) << testing::hex(smf);
    return song.hasValue() ? std::move(song).value() : SequencedSong{};
}

// Renders `frames` frames of `smf` from its start in calls of the sizes in `calls`, taken in turn.
Audio play(const Bytes& smf, std::int64_t frames, const std::vector<int>& calls) {
    auto synth = synthesizer();
    const SequencedSong song = sequenced(smf);
    Sequencer sequencer(*synth);
    sequencer.start(song, chasePlan(song, Samples{0}));
    Audio audio{std::vector<float>(static_cast<std::size_t>(frames)),
                std::vector<float>(static_cast<std::size_t>(frames))};
    std::int64_t done = 0;
    for (std::size_t i = 0; done < frames; ++i) {
        const int size = static_cast<int>(std::min<std::int64_t>(calls[i % calls.size()], frames - done));
        const auto at = static_cast<std::size_t>(done);
        const auto rendered = sequencer.render(size, audio.left.data() + at, audio.right.data() + at);
        EXPECT_EQ(rendered.frames, size);
        done += size;
    }
    return audio;
}

std::int64_t onset(const Audio& audio) {
    for (std::size_t i = 0; i < audio.left.size(); ++i) {
        if (std::fabs(audio.left[i]) + std::fabs(audio.right[i]) > 0) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

// The largest difference between `a` from `shift` on and `b` from its start.
float difference(const Audio& a, const Audio& b, std::size_t shift) {
    float largest = 0;
    for (std::size_t i = 0; i + shift < a.left.size() && i < b.left.size(); ++i) {
        largest = std::max(
            {largest, std::fabs(a.left[i + shift] - b.left[i]), std::fabs(a.right[i + shift] - b.right[i])});
    }
    return largest;
}

// A note at tick 10 (frame 500) starts with the block at frame 512, whatever sizes the render is asked
// in: the very samples of the same note sent at frame 0, 512 frames later.
TEST(Sequencer, AnEventSoundsFromTheFirstBlockStartAtOrAfterItsFrame) {
    const Bytes smf = TestSong(480).note(10, 0, 60, 100, 40).bytes();
    const Bytes atZero = TestSong(480).note(0, 0, 60, 100, 40).bytes();
    const std::int64_t frames = 60 * framesPerTick;
    const Audio reference = play(atZero, frames, {frames});
    ASSERT_GE(onset(reference), 0);
    const std::int64_t blockStart = (10 * framesPerTick + block - 1) / block * block;
    ASSERT_EQ(blockStart, 512);

    const std::vector<std::vector<int>> callSizes{
        {static_cast<int>(frames)}, {1}, {63}, {64}, {65}, {500, 13, 1}, {512}, {511, 2}, {1000}};
    for (const auto& calls : callSizes) {
        const Audio audio = play(smf, frames, calls);
        EXPECT_EQ(onset(audio), blockStart + onset(reference)) << "calls of " << calls.front();
        EXPECT_EQ(difference(audio, reference, static_cast<std::size_t>(blockStart)), 0.0f)
            << "calls of " << calls.front();
    }
}

// Events at the same frame reach the synthesizer in the song's order: a program change before a note
// sets the note's instrument, one after it sets only the next note's.
TEST(Sequencer, EventsAtTheSameFrameAreSentInTheSongsOrder) {
    const std::int64_t frames = 40 * framesPerTick;
    const std::vector<int> calls{static_cast<int>(frames)};
    const Bytes programFirst = TestSong(480).program(0, 0, 73).note(0, 0, 72, 100, 20).bytes();
    const Bytes noteFirst = TestSong(480).note(0, 0, 72, 100, 20).event(0, {0xC0, 73}).bytes();
    const Bytes flute = TestSong(480).program(0, 0, 73).note(2, 0, 72, 100, 20).bytes();
    const Bytes piano = TestSong(480).note(2, 0, 72, 100, 20).bytes();
    const std::size_t shift = 2 * framesPerTick / block * block + block; // frame 100's block start: 128
    ASSERT_EQ(shift, 128u);

    const Audio first = play(programFirst, frames, calls);
    const Audio second = play(noteFirst, frames, calls);
    EXPECT_EQ(difference(play(flute, frames, calls), first, shift), 0.0f);
    EXPECT_EQ(difference(play(piano, frames, calls), second, shift), 0.0f);
    EXPECT_GT(difference(first, second, 0), 0.01f);
}

TEST(Sequencer, ThePlayheadCountsTheSongsFramesAndTheRunEndsAtTheSongsEnd) {
    auto synth = synthesizer();
    const SequencedSong song = sequenced(TestSong(480).note(0, 0, 60, 100, 10).bytes());
    ASSERT_EQ(song.endSample().count, 10 * framesPerTick);
    Sequencer sequencer(*synth);
    sequencer.start(song, chasePlan(song, Samples{0}));
    std::vector<float> left(1000);
    std::vector<float> right(1000);
    auto rendered = sequencer.render(300, left.data(), right.data());
    EXPECT_EQ(rendered.outcome, Sequencer::Outcome::rendered);
    EXPECT_EQ(sequencer.playhead().count, 300);
    rendered = sequencer.render(300, left.data(), right.data());
    EXPECT_EQ(rendered.outcome, Sequencer::Outcome::reachedEnd);
    EXPECT_EQ(rendered.frames, 300);
    EXPECT_FALSE(sequencer.isPlaying());
    EXPECT_EQ(sequencer.playhead(), song.endSample());
}

} // namespace
} // namespace parvel
