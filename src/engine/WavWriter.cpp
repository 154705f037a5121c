#include "engine/WavWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace parvel {

namespace {

constexpr int channels = 2;
constexpr int bytesPerFrame = channels * 2;
constexpr std::size_t headerSize = WavWriter::headerSize;
static_assert(WavWriter::maxFrames.count * bytesPerFrame + headerSize - 8 <= 0xFFFFFFFFll);

void putU16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t value) {
    putU16(at, value & 0xFFFF);
    putU16(at + 2, value >> 16);
}

std::int16_t pcm(float sample) {
    const float clipped = std::clamp(std::isnan(sample) ? 0.0f : sample, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
}

} // namespace

std::array<std::uint8_t, headerSize> WavWriter::header(SampleRate rate, Samples frames) {
    const auto dataBytes =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(frames.count) * bytesPerFrame);
    std::array<std::uint8_t, headerSize> h{};
    std::copy_n("RIFF", 4, h.begin());
    putU32(&h[4], static_cast<std::uint32_t>(headerSize - 8) + dataBytes);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    putU32(&h[16], 16);
    putU16(&h[20], 1); // PCM
    putU16(&h[22], channels);
    putU32(&h[24], static_cast<std::uint32_t>(rate.hertz));
    putU32(&h[28], static_cast<std::uint32_t>(rate.hertz) * bytesPerFrame);
    putU16(&h[32], bytesPerFrame);
    putU16(&h[34], 16);
    std::copy_n("data", 4, h.begin() + 36);
    putU32(&h[40], dataBytes);
    return h;
}

WavWriter::WavWriter(AtomicFile file, SampleRate rate) : file_(std::move(file)), rate_(rate) {}

Expected<WavWriter, MIDIFilePlayerError> WavWriter::create(const std::filesystem::path& target,
                                                           SampleRate rate) {
    auto file = AtomicFile::create(target);
    if (!file) {
        return MIDIFilePlayerError{file.error().description + ".",
                                   MIDIFilePlayerError::Kind::outputUnwritable};
    }
    WavWriter writer(std::move(file).value(), rate);
    const auto h = header(rate, Samples{0});
    if (auto written = writer.file_->append(h); !written) {
        writer.failure_ = written.error();
    }
    return writer;
}

bool WavWriter::write(const float* left, const float* right, int frames) {
    if (!file_ || failure_) {
        return false;
    }
    if (frames <= 0) {
        return true;
    }
    if (frames_.count + frames > maxFrames.count) {
        failure_ = FileWriteError{FileWriteError::Kind::write, "The audio is too long for a WAV file"};
        return false;
    }
    std::array<std::uint8_t, std::size_t{4096} * bytesPerFrame> buffer;
    int done = 0;
    while (done < frames && !failure_) {
        const int chunk = std::min(frames - done, 4096);
        for (int i = 0; i < chunk; ++i) {
            putU16(&buffer[static_cast<std::size_t>(i) * bytesPerFrame],
                   static_cast<std::uint16_t>(pcm(left[done + i])));
            putU16(&buffer[static_cast<std::size_t>(i) * bytesPerFrame + 2],
                   static_cast<std::uint16_t>(pcm(right[done + i])));
        }
        const auto bytes = static_cast<std::size_t>(chunk) * bytesPerFrame;
        if (auto written = file_->append(ByteView(buffer.data(), bytes)); !written) {
            failure_ = written.error();
        }
        done += chunk;
    }
    frames_ = frames_ + Samples{frames};
    return !failure_;
}

Expected<Samples, MIDIFilePlayerError> WavWriter::commit() {
    if (!file_) {
        return MIDIFilePlayerError{"The WAV file was already finished.",
                                   MIDIFilePlayerError::Kind::outputUnwritable};
    }
    AtomicFile file = std::move(*file_);
    file_.reset();
    if (failure_) {
        return MIDIFilePlayerError{failure_->description + ".", MIDIFilePlayerError::Kind::outputUnwritable};
    }
    const auto h = header(rate_, frames_);
    if (auto written = file.writeAt(0, h); !written) {
        return MIDIFilePlayerError{written.error().description + ".",
                                   MIDIFilePlayerError::Kind::outputUnwritable};
    }
    if (auto committed = file.commit(); !committed) {
        return MIDIFilePlayerError{committed.error().description + ".",
                                   MIDIFilePlayerError::Kind::outputUnwritable};
    }
    return frames_;
}

} // namespace parvel
