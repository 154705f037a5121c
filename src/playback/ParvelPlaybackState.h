#pragma once

#include "base/Bytes.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "playback/ParvelPlaybackSnapshot.h"

#include <optional>
#include <string_view>

namespace parvel {

// The loaded song's playing data: the original Standard MIDI File, its loudness-processed variant (made
// on first demand) and a MIDI 2.0 clip companion, with which variant the player and the companion hold.
// Main thread only; it plays nothing itself.
class ParvelPlaybackState {
public:
    void reset();
    void replaceLoadedMIDI(Bytes data);
    // The clip file's own bytes, as the companion of the original data.
    void cacheImportedMIDI2ClipCompanion(Bytes data);
    void cacheGeneratedMIDI2ClipCompanion(std::optional<Bytes> data, const MIDI2ClipBuildSummary& summary,
                                          bool isLoud, std::string_view context);

    // Absent when nothing is loaded. With loudness on, the loud variant is made once per loaded song.
    std::optional<ParvelPlaybackSnapshot> selectedSnapshot(std::string_view context);
    void markPlaybackLoaded(const ParvelPlaybackSnapshot& snapshot);
    bool playbackDataAlreadyLoaded(const ParvelPlaybackSnapshot& snapshot) const;
    // Reuses the cached companion when it belongs to the snapshot's variant, else builds one from its data.
    void prepareMIDI2ClipCompanion(const ParvelPlaybackSnapshot& snapshot, std::string_view context);

    // The "Loudness" switch; new loads, failed loads and clears turn it off.
    bool loudnessEnabled() const { return loudnessEnabled_; }
    void setLoudnessEnabled(bool enabled) { loudnessEnabled_ = enabled; }

    const std::optional<Bytes>& originalMIDIData() const { return originalMIDIData_; }
    const std::optional<Bytes>& loudMIDIData() const { return loudMIDIData_; }
    const std::optional<Bytes>& midi2ClipCompanionData() const { return midi2ClipCompanionData_; }
    bool loadedPlaybackIsLoud() const { return loadedPlaybackIsLoud_; }
    // Which variant the cached companion belongs to; absent when none is recorded.
    std::optional<bool> loadedMIDI2ClipIsLoud() const { return loadedMIDI2ClipIsLoud_; }

private:
    std::optional<Bytes> originalMIDIData_;
    std::optional<Bytes> loudMIDIData_;
    std::optional<Bytes> midi2ClipCompanionData_;
    bool loadedPlaybackIsLoud_ = false;
    std::optional<bool> loadedMIDI2ClipIsLoud_;
    bool loudnessEnabled_ = false;
};

} // namespace parvel
