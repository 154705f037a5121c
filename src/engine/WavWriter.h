#pragma once

#include "base/Expected.h"
#include "base/MIDIFilePlayer.h"
#include "sequence/SongTime.h"

#include "io/AtomicFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace parvel {

// Streams 16-bit stereo PCM into an AtomicFile: the target is never seen half-written, and an
// uncommitted file is removed.
class WavWriter {
public:
    static Expected<WavWriter, MIDIFilePlayerError> create(const std::filesystem::path& target,
                                                           SampleRate rate);
    WavWriter(WavWriter&& other) noexcept = default;
    WavWriter& operator=(WavWriter&&) = delete;

    // The most frames a WAV file holds: its sizes are 32-bit byte counts.
    static constexpr Samples maxFrames{(0xFFFFFFFFll - 36) / 4};
    static constexpr std::size_t headerSize = 44;
    // The header of a file of `frames` frames (at most maxFrames).
    static std::array<std::uint8_t, headerSize> header(SampleRate rate, Samples frames);

    // Samples are clipped to [-1, 1] and rounded to the nearest 16-bit value. False once a write has
    // failed (commit reports why) or the file would grow past maxFrames.
    bool write(const float* left, const float* right, int frames);
    // Completes the header and moves the file into place. Returns the frames written.
    Expected<Samples, MIDIFilePlayerError> commit();

private:
    WavWriter(AtomicFile file, SampleRate rate);

    std::optional<AtomicFile> file_;
    SampleRate rate_;
    Samples frames_;
    // The first write failure; later writes are skipped and commit reports it.
    std::optional<FileWriteError> failure_;
};

} // namespace parvel
