#include "playback/ParvelLoudVariant.h"

#include "midi/MIDILoudnessProcessor.h"

#include <utility>

namespace parvel {

ParvelLoudVariant ParvelLoudVariant::make(ByteView original) {
    ParvelLoudVariant variant;
    variant.data = MIDILoudnessProcessor::boostedDrumsAndBass(original);
    variant.companion = MIDI2ClipBuilder::build(variant.data);
    variant.companionSummary = MIDI2ClipBuilder::summary(variant.companion);
    return variant;
}

} // namespace parvel
