#pragma once

#include "base/Bytes.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "playback/ParvelLoudVariant.h"
#include "playback/ParvelPlaybackSnapshot.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace parvel {

// The loaded song's playing data: the original Standard MIDI File, its loudness-processed variant (made
// on first demand, or taken from one a worker prepared) and a MIDI 2.0 clip companion, with which variant
// the player and the companion hold. Main thread only; it plays nothing itself.
class ParvelPlaybackState {
public:
    void reset();
    // `prepared`: what the player factory made of `data` on the load's worker, or null.
    void replaceLoadedMIDI(Bytes data, std::shared_ptr<const PreparedMIDIFile> prepared = nullptr);
    // The clip file's own bytes, as the companion of the original data.
    void cacheImportedMIDI2ClipCompanion(Bytes data);
    void cacheGeneratedMIDI2ClipCompanion(std::optional<Bytes> data, const MIDI2ClipBuildSummary& summary,
                                          bool isLoud, std::string_view context);

    // Absent when nothing is loaded. With loudness on, the loud variant is made once per loaded song. The
    // snapshot shares the state's bytes.
    std::optional<ParvelPlaybackSnapshot> selectedSnapshot(std::string_view context);
    void markPlaybackLoaded(const ParvelPlaybackSnapshot& snapshot);
    bool playbackDataAlreadyLoaded(const ParvelPlaybackSnapshot& snapshot) const;
    // Reuses the cached companion when it belongs to the snapshot's variant, else builds one from its data
    // (or takes the one built for that variant earlier, when another took its place).
    void prepareMIDI2ClipCompanion(const ParvelPlaybackSnapshot& snapshot, std::string_view context);

    // The "Loudness" switch; new loads, failed loads and clears turn it off.
    bool loudnessEnabled() const { return loudnessEnabled_; }
    void setLoudnessEnabled(bool enabled);

    // Changes with every new song, clear and flip of the switch: a variant prepared under an older number
    // is stale.
    using Generation = std::uint64_t;
    [[nodiscard]] Generation generation() const { return generation_; }
    // Loudness is on and its variant is neither made nor prepared.
    [[nodiscard]] bool needsLoudVariant() const;
    [[nodiscard]] bool hasPreparedLoudVariant() const { return preparedLoud_.has_value(); }
    // Keeps a variant made from the original data by ParvelLoudVariant::make for the next demand, when
    // `generation` is current and it is still needed; otherwise changes nothing. Writes no log line: the
    // lines of making it are written when it is used.
    bool acceptPreparedLoudVariant(Generation generation, ParvelLoudVariant variant);

    // Null when not loaded or not made.
    const SharedBytes& originalMIDIData() const { return originalMIDIData_; }
    const SharedBytes& loudMIDIData() const { return loudMIDIData_; }
    const std::optional<Bytes>& midi2ClipCompanionData() const { return midi2ClipCompanionData_; }
    bool loadedPlaybackIsLoud() const { return loadedPlaybackIsLoud_; }
    // Which variant the cached companion belongs to; absent when none is recorded.
    std::optional<bool> loadedMIDI2ClipIsLoud() const { return loadedMIDI2ClipIsLoud_; }

private:
    void forgetLoadedMIDI();

    SharedBytes originalMIDIData_;
    SharedBytes loudMIDIData_;
    std::shared_ptr<const PreparedMIDIFile> originalPrepared_;
    std::shared_ptr<const PreparedMIDIFile> loudPrepared_;
    std::optional<Bytes> midi2ClipCompanionData_;
    bool loadedPlaybackIsLoud_ = false;
    std::optional<bool> loadedMIDI2ClipIsLoud_;
    bool loudnessEnabled_ = false;
    Generation generation_ = 0;
    std::optional<ParvelLoudVariant> preparedLoud_;
    // The prepared companion of loudMIDIData_, until the companion is first built for it.
    std::optional<ParvelLoudVariant> preparedCompanion_;
    // The summary of the cached companion when it was built from its variant's data (not imported).
    std::optional<MIDI2ClipBuildSummary> midi2ClipCompanionSummary_;
    // A companion built for the other variant, kept when this one took its place, so that switching back
    // does not build it again; it stands in for building it, with the same lines.
    struct SetAsideCompanion {
        Bytes clip;
        MIDI2ClipBuildSummary summary;
        bool isLoud = false;
    };
    std::optional<SetAsideCompanion> setAsideCompanion_;
};

} // namespace parvel
