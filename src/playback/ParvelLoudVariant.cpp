#include "playback/ParvelLoudVariant.h"

#include "midi/MIDILoudnessProcessor.h"

#include <utility>

namespace parvel {

ParvelLoudVariant ParvelLoudVariant::make(ByteView original) {
    ParvelLoudVariant variant;
    variant.data = MIDILoudnessProcessor::boostedDrumsAndBass(original);
    MIDI2ClipBuild companion = MIDI2ClipBuilder::buildWithSummary(variant.data);
    variant.companion = std::move(companion.clip);
    variant.companionSummary = companion.summary;
    return variant;
}

} // namespace parvel
