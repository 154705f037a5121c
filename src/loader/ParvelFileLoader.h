#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "loader/ParvelLoadError.h"
#include "loader/ParvelLoadedFile.h"
#include "midi/MIDIFileInfo.h"

#include <filesystem>
#include <stop_token>
#include <system_error>
#include <variant>

namespace parvel {

// The load ended because its caller asked it to stop.
struct ParvelLoadCancelled {
    friend bool operator==(const ParvelLoadCancelled&, const ParvelLoadCancelled&) = default;
};

using ParvelLoadOutcome = std::variant<ParvelLoadedFile, ParvelLoadError, ParvelLoadCancelled>;

namespace ParvelFileLoader {

// The whole regular file, or the operating system's error (a directory, pipe or device is refused).
Expected<Bytes, std::error_code> readFile(const std::filesystem::path& url);

// Reads and checks a file; meant for a background thread. Cancellation is checked between steps.
ParvelLoadOutcome load(const std::filesystem::path& url, std::stop_token stop = {});

// Everything after the read, on bytes already in memory; `url` names the file and picks the route.
ParvelLoadOutcome load(Bytes data, const std::filesystem::path& url, std::stop_token stop = {});

// The header checks and the analysis of a Standard MIDI File, or the reason it is refused.
Expected<MIDIFileInfo, ParvelLoadError> parseSupportedSMF(ByteView data);

} // namespace ParvelFileLoader
} // namespace parvel
