#pragma once

#include "base/Bytes.h"
#include "base/MIDIFilePlayer.h"
#include "midi/MIDIFileInfo.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImporter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace parvel {

// Everything the player and the display need from one loaded file. Immutable once made.
struct ParvelLoadedFile {
    std::filesystem::path url;
    std::string fileName;
    Bytes playbackData;
    MIDIFileInfo info;
    std::string loadedStatus;
    std::optional<MIDI2ClipImportSummary> importSummary;
    std::optional<Bytes> importedMIDI2ClipData;
    std::optional<Bytes> midi2ClipCompanionData;
    std::optional<MIDI2ClipBuildSummary> midi2ClipCompanionSummary;
    // What the player factory made of playbackData on the load's worker; null when it was not asked.
    std::shared_ptr<const PreparedMIDIFile> preparedPlayback;
};

} // namespace parvel
