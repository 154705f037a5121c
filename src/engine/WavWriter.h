#pragma once

#include "base/Expected.h"
#include "base/MIDIFilePlayer.h"
#include "sequence/SongTime.h"

#include <cstdio>
#include <filesystem>

namespace parvel {

// Streams 16-bit stereo PCM into a temporary file next to the target and renames it over the target
// only when committed, so the target is never seen half-written. An uncommitted file is removed.
class WavWriter {
public:
    static Expected<WavWriter, MIDIFilePlayerError> create(const std::filesystem::path& target,
                                                           SampleRate rate);
    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&&) = delete;
    ~WavWriter();

    // Samples are clipped to [-1, 1] and rounded to the nearest 16-bit value.
    void write(const float* left, const float* right, int frames);
    // Completes the header and moves the file into place. Returns the frames written.
    Expected<Samples, MIDIFilePlayerError> commit();

    const std::filesystem::path& temporaryPath() const { return temporary_; }

private:
    WavWriter(std::FILE* file, std::filesystem::path target, std::filesystem::path temporary,
              SampleRate rate);
    void discard();

    std::FILE* file_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    SampleRate rate_;
    Samples frames_;
    bool failed_ = false;
};

} // namespace parvel
