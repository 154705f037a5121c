#include "engine/WavWriter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

namespace parvel {

namespace {

constexpr int channels = 2;
constexpr int bytesPerFrame = channels * 2;
constexpr std::size_t headerSize = 44;
constexpr std::uint64_t maxDataBytes = 0xFFFFFFFFull - (headerSize - 8);

void putU16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t value) {
    putU16(at, value & 0xFFFF);
    putU16(at + 2, value >> 16);
}

std::array<std::uint8_t, headerSize> header(SampleRate rate, std::uint32_t dataBytes) {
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

std::int16_t pcm(float sample) {
    const float clipped = std::clamp(std::isnan(sample) ? 0.0f : sample, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
}

} // namespace

WavWriter::WavWriter(std::FILE* file, std::filesystem::path target, std::filesystem::path temporary,
                     SampleRate rate)
    : file_(file), target_(std::move(target)), temporary_(std::move(temporary)), rate_(rate) {}

WavWriter::WavWriter(WavWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)), rate_(other.rate_), frames_(other.frames_),
      failed_(other.failed_) {
    other.temporary_.clear();
}

WavWriter::~WavWriter() {
    discard();
}

Expected<WavWriter, MIDIFilePlayerError> WavWriter::create(const std::filesystem::path& target,
                                                           SampleRate rate) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        return MIDIFilePlayerError{"Cannot create " + temporary.string() + ": " + std::strerror(errno) + "."};
    }
    WavWriter writer(file, target, temporary, rate);
    const auto h = header(rate, 0);
    writer.failed_ = std::fwrite(h.data(), 1, h.size(), file) != h.size();
    return writer;
}

void WavWriter::write(const float* left, const float* right, int frames) {
    if (!file_ || failed_ || frames <= 0) {
        return;
    }
    std::array<std::uint8_t, 4096 * bytesPerFrame> buffer;
    int done = 0;
    while (done < frames) {
        const int chunk = std::min(frames - done, 4096);
        for (int i = 0; i < chunk; ++i) {
            putU16(&buffer[static_cast<std::size_t>(i) * bytesPerFrame],
                   static_cast<std::uint16_t>(pcm(left[done + i])));
            putU16(&buffer[static_cast<std::size_t>(i) * bytesPerFrame + 2],
                   static_cast<std::uint16_t>(pcm(right[done + i])));
        }
        const auto bytes = static_cast<std::size_t>(chunk) * bytesPerFrame;
        failed_ = failed_ || std::fwrite(buffer.data(), 1, bytes, file_) != bytes;
        done += chunk;
    }
    frames_ = frames_ + Samples{frames};
}

Expected<Samples, MIDIFilePlayerError> WavWriter::commit() {
    if (!file_) {
        return MIDIFilePlayerError{"The WAV file was already finished."};
    }
    const auto dataBytes = static_cast<std::uint64_t>(frames_.count) * bytesPerFrame;
    if (dataBytes > maxDataBytes) {
        discard();
        return MIDIFilePlayerError{"The audio is too long for a WAV file."};
    }
    const auto h = header(rate_, static_cast<std::uint32_t>(dataBytes));
    errno = 0;
    const bool written = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
                         std::fwrite(h.data(), 1, h.size(), file_) == h.size() && std::fflush(file_) == 0 &&
                         ::fsync(::fileno(file_)) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (!written || !closed) {
        const int error = writeError != 0 ? writeError : errno;
        discard();
        return MIDIFilePlayerError{"Cannot write " + temporary_.string() +
                                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
                                   "."};
    }
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) {
        discard();
        return MIDIFilePlayerError{"Cannot move the WAV file to " + target_.string() + ": " +
                                   error.message() + "."};
    }
    temporary_.clear();
    return frames_;
}

void WavWriter::discard() {
    if (file_) {
        std::fclose(std::exchange(file_, nullptr));
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
}

} // namespace parvel
