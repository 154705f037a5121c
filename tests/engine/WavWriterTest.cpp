#include "engine/WavWriter.h"

#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace parvel {
namespace {

template <typename Bytes> std::uint32_t u32At(const Bytes& data, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 3])) << 24;
}

template <typename Bytes> std::uint16_t u16At(const Bytes& data, std::size_t at) {
    return static_cast<std::uint16_t>(u32At(data, at) & 0xFFFF);
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WavWriter, TheHeaderDescribes16BitStereoPcmOfTheFramesWritten) {
    const auto dir = testing::freshTestFolder("parvel-wav-test");
    const auto path = dir / "out.wav";
    auto writer = WavWriter::create(path, SampleRate{48000});
    ASSERT_TRUE(writer.hasValue()) << writer.error().description;
    const std::vector<float> left{0.0f, 1.0f, -1.0f, 2.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                                  0.5f};
    const std::vector<float> right{0.25f, -0.25f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f};
    EXPECT_TRUE(writer->write(left.data(), right.data(), 4));
    EXPECT_TRUE(writer->write(left.data() + 4, right.data() + 4, 3));
    EXPECT_TRUE(writer->write(left.data(), right.data(), 0));
    auto frames = writer->commit();
    ASSERT_TRUE(frames.hasValue()) << frames.error().description;
    EXPECT_EQ(frames->count, 7);

    const std::string data = contents(path);
    ASSERT_EQ(data.size(), 44u + 7 * 4);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(u32At(data, 4), 36u + 7 * 4);
    EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(data, 16), 16u);    // format chunk size
    EXPECT_EQ(u16At(data, 20), 1u);     // PCM
    EXPECT_EQ(u16At(data, 22), 2u);     // channels
    EXPECT_EQ(u32At(data, 24), 48000u); // frames per second
    EXPECT_EQ(u32At(data, 28), 48000u * 4);
    EXPECT_EQ(u16At(data, 32), 4u); // bytes per frame
    EXPECT_EQ(u16At(data, 34), 16u);
    EXPECT_EQ(data.substr(36, 4), "data");
    EXPECT_EQ(u32At(data, 40), 7u * 4);
    // Clipped to [-1, 1], NaN as silence, rounded to the nearest step.
    const std::vector<std::int16_t> expected{0, 8192,   32767, -8192, -32767, 0,     32767,
                                             0, -32767, 0,     0,     0,      16384, -16384};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<std::int16_t>(u16At(data, 44 + 2 * i)), expected[i]) << "sample " << i;
    }
    std::filesystem::remove_all(dir);
}

// The sizes are 32-bit: the longest file's RIFF size is the largest one that fits.
TEST(WavWriter, TheLongestFileStillFitsThe32BitSizes) {
    constexpr std::uint64_t limit = 0xFFFFFFFF;
    const auto frames = static_cast<std::uint64_t>(WavWriter::maxFrames.count);
    EXPECT_LE(36 + frames * 4, limit);
    EXPECT_GT(36 + (frames + 1) * 4, limit);

    const auto h = WavWriter::header(SampleRate{44100}, WavWriter::maxFrames);
    EXPECT_EQ(u32At(h, 40), frames * 4);
    EXPECT_EQ(u32At(h, 4), 36 + frames * 4);
    EXPECT_EQ(u32At(h, 24), 44100u);
    EXPECT_EQ(u32At(h, 28), 44100u * 4);
    const auto highest = WavWriter::header(SampleRate{96000}, WavWriter::maxFrames);
    EXPECT_EQ(u32At(highest, 28), 96000u * 4);
}

// Refused before a single sample is read, so the buffers never need to exist.
TEST(WavWriter, AWritePastTheLongestFileIsRefusedAndTheFileIsNotMade) {
    const auto dir = testing::freshTestFolder("parvel-wav-test");
    const auto path = dir / "out.wav";
    auto writer = WavWriter::create(path, SampleRate{44100});
    ASSERT_TRUE(writer.hasValue());
    const float sample = 0.5f;
    EXPECT_TRUE(writer->write(&sample, &sample, 1));
    EXPECT_FALSE(writer->write(nullptr, nullptr, static_cast<int>(WavWriter::maxFrames.count)));
    EXPECT_FALSE(writer->write(&sample, &sample, 1));
    auto committed = writer->commit();
    ASSERT_FALSE(committed.hasValue());
    EXPECT_EQ(committed.error().description, "The audio is too long for a WAV file.");
    EXPECT_EQ(committed.error().kind, MIDIFilePlayerError::Kind::outputUnwritable);
    EXPECT_FALSE(std::filesystem::exists(path));
    auto again = writer->commit();
    ASSERT_FALSE(again.hasValue());
    EXPECT_EQ(again.error().description, "The WAV file was already finished.");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace parvel
