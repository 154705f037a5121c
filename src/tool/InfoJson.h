#pragma once

#include "loader/ParvelLoadError.h"
#include "loader/ParvelLoadedFile.h"
#include "midi2/MIDI2ClipBuilder.h"

#include <optional>
#include <string>

namespace parvel {

// The JSON texts parvel-tool prints; scripts rely on their keys and order.
std::string loadedFileJson(const ParvelLoadedFile& file,
                           std::optional<double> durationSeconds = std::nullopt);
std::string loadErrorJson(const ParvelLoadError& error);
std::string buildSummaryJson(const MIDI2ClipBuildSummary& summary);

} // namespace parvel
