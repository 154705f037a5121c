#include "playback/ParvelPlaybackState.h"

#include "diagnostics/ParvelBetaLog.h"
#include "midi/MIDILoudnessProcessor.h"

#include <string>
#include <utility>

namespace parvel {

namespace {

std::string countsText(const MIDI2ClipBuildSummary& summary) {
    return "bytes " + std::to_string(summary.byteCount) + "; UMP words " +
           std::to_string(summary.umpWordCount) + "; channel voice words " +
           std::to_string(summary.channelVoiceWordCount);
}

std::string joined(std::string_view head, std::string_view tail) {
    std::string text(head);
    text.append(tail);
    return text;
}

} // namespace

void ParvelPlaybackState::forgetLoadedMIDI() {
    originalMIDIData_.reset();
    originalPrepared_.reset();
    loudMIDIData_.reset();
    loudPrepared_.reset();
    midi2ClipCompanionData_.reset();
    loadedPlaybackIsLoud_ = false;
    loadedMIDI2ClipIsLoud_.reset();
    loudnessEnabled_ = false;
    preparedLoud_.reset();
    preparedCompanion_.reset();
    midi2ClipCompanionSummary_.reset();
    setAsideCompanion_.reset();
    ++generation_;
}

void ParvelPlaybackState::reset() {
    ParvelBetaLog::shared().procedure("ParvelPlaybackState.reset", "Clearing loaded playback snapshot");
    forgetLoadedMIDI();
}

void ParvelPlaybackState::replaceLoadedMIDI(Bytes data, std::shared_ptr<const PreparedMIDIFile> prepared) {
    ParvelBetaLog::shared().procedure("ParvelPlaybackState.replaceLoadedMIDI",
                                      "Replacing loaded playback snapshot");
    forgetLoadedMIDI();
    originalMIDIData_ = std::make_shared<const Bytes>(std::move(data));
    originalPrepared_ = std::move(prepared);
}

void ParvelPlaybackState::cacheImportedMIDI2ClipCompanion(Bytes data) {
    midi2ClipCompanionData_ = std::move(data);
    midi2ClipCompanionSummary_.reset();
    loadedMIDI2ClipIsLoud_ = false;
    ParvelBetaLog::shared().procedure("ParvelPlaybackState.cacheImportedMIDI2ClipCompanion",
                                      "Cached original MIDI 2.0 clip companion from imported file");
}

void ParvelPlaybackState::cacheGeneratedMIDI2ClipCompanion(std::optional<Bytes> data,
                                                           const MIDI2ClipBuildSummary& summary, bool isLoud,
                                                           std::string_view context) {
    midi2ClipCompanionData_ = std::move(data);
    midi2ClipCompanionSummary_ = midi2ClipCompanionData_ ? std::optional(summary) : std::nullopt;
    loadedMIDI2ClipIsLoud_ = isLoud;
    constexpr std::string_view label = "ParvelPlaybackState.cacheGeneratedMIDI2ClipCompanion";
    if (summary.isPlayableCompanion()) {
        ParvelBetaLog::shared().procedure(
            label, joined(joined("MIDI 2.0 companion ready for ", context), "; ") + countsText(summary));
    } else {
        ParvelBetaLog::shared().procedure(label, joined("MIDI 2.0 companion unavailable for ", context));
    }
}

void ParvelPlaybackState::setLoudnessEnabled(bool enabled) {
    if (enabled != loudnessEnabled_) {
        loudnessEnabled_ = enabled;
        ++generation_;
    }
}

bool ParvelPlaybackState::needsLoudVariant() const {
    return loudnessEnabled_ && originalMIDIData_ && !loudMIDIData_ && !preparedLoud_;
}

bool ParvelPlaybackState::acceptPreparedLoudVariant(Generation generation, ParvelLoudVariant variant) {
    if (generation != generation_ || !needsLoudVariant()) {
        return false;
    }
    preparedLoud_ = std::move(variant);
    return true;
}

std::optional<ParvelPlaybackSnapshot> ParvelPlaybackState::selectedSnapshot(std::string_view context) {
    constexpr std::string_view label = "ParvelPlaybackState.selectedSnapshot";
    if (!originalMIDIData_) {
        ParvelBetaLog::shared().procedure(label, joined("No MIDI data is loaded for ", context));
        return std::nullopt;
    }
    if (!loudnessEnabled_) {
        return ParvelPlaybackSnapshot{originalMIDIData_, false, originalPrepared_};
    }
    if (!loudMIDIData_) {
        ParvelBetaLog::shared().procedure(label,
                                          joined("Generating loudness-processed MIDI data for ", context));
        if (preparedLoud_) {
            loudMIDIData_ = std::make_shared<const Bytes>(std::move(preparedLoud_->data));
            loudPrepared_ = std::move(preparedLoud_->prepared);
            preparedCompanion_ = std::move(preparedLoud_);
            preparedLoud_.reset();
        } else {
            loudMIDIData_ =
                std::make_shared<const Bytes>(MIDILoudnessProcessor::boostedDrumsAndBass(*originalMIDIData_));
        }
    }
    return ParvelPlaybackSnapshot{loudMIDIData_, true, loudPrepared_};
}

void ParvelPlaybackState::markPlaybackLoaded(const ParvelPlaybackSnapshot& snapshot) {
    loadedPlaybackIsLoud_ = snapshot.isLoud;
    ParvelBetaLog::shared().procedure("ParvelPlaybackState.markPlaybackLoaded",
                                      snapshot.isLoud ? "Playback snapshot is now loud"
                                                      : "Playback snapshot is now original");
}

bool ParvelPlaybackState::playbackDataAlreadyLoaded(const ParvelPlaybackSnapshot& snapshot) const {
    return loadedPlaybackIsLoud_ == snapshot.isLoud;
}

void ParvelPlaybackState::prepareMIDI2ClipCompanion(const ParvelPlaybackSnapshot& snapshot,
                                                    std::string_view context) {
    constexpr std::string_view label = "ParvelPlaybackState.prepareMIDI2ClipCompanion";
    if (loadedMIDI2ClipIsLoud_ == snapshot.isLoud && midi2ClipCompanionData_) {
        ParvelBetaLog::shared().procedure(label, joined("Reusing MIDI 2.0 clip companion for ", context));
        return;
    }
    ParvelBetaLog::shared().function(label, joined("Generating MIDI 2.0 clip companion for ", context));

    Bytes clip;
    MIDI2ClipBuildSummary summary;
    if (snapshot.isLoud && preparedCompanion_) {
        clip = std::move(preparedCompanion_->companion);
        summary = preparedCompanion_->companionSummary;
        preparedCompanion_.reset();
    } else if (setAsideCompanion_ && setAsideCompanion_->isLoud == snapshot.isLoud) {
        clip = std::move(setAsideCompanion_->clip);
        summary = setAsideCompanion_->summary;
        setAsideCompanion_.reset();
    } else {
        MIDI2ClipBuild built = MIDI2ClipBuilder::buildWithSummary(*snapshot.data);
        clip = std::move(built.clip);
        summary = built.summary;
    }
    if (midi2ClipCompanionData_ && midi2ClipCompanionSummary_ && loadedMIDI2ClipIsLoud_) {
        setAsideCompanion_ = SetAsideCompanion{std::move(*midi2ClipCompanionData_),
                                               *midi2ClipCompanionSummary_, *loadedMIDI2ClipIsLoud_};
    }
    if (summary.isPlayableCompanion()) {
        midi2ClipCompanionData_ = std::move(clip);
        midi2ClipCompanionSummary_ = summary;
    } else {
        midi2ClipCompanionData_.reset();
        midi2ClipCompanionSummary_.reset();
    }
    loadedMIDI2ClipIsLoud_ = snapshot.isLoud;

    ParvelBetaLog::shared().procedure(
        label, summary.isPlayableCompanion()
                   ? "MIDI 2.0 companion ready; " + countsText(summary)
                   : std::string("MIDI 2.0 companion unavailable for current MIDI data"));
}

} // namespace parvel
