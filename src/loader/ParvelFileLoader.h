#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "loader/ParvelLoadError.h"
#include "loader/ParvelLoadedFile.h"
#include "midi/MIDIFileInfo.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <variant>

namespace parvel {

// The load ended because its caller asked it to stop.
struct ParvelLoadCancelled {
    friend bool operator==(const ParvelLoadCancelled&, const ParvelLoadCancelled&) = default;
};

using ParvelLoadOutcome = std::variant<ParvelLoadedFile, ParvelLoadError, ParvelLoadCancelled>;

// The MIDI 2.0 clip built from a Standard MIDI File: kept with its summary, only summarised (what
// `info` prints, from one walk), or left out (playing or rendering does not need it).
enum class ParvelCompanionMode { build, summaryOnly, none };

struct ParvelLoadOptions {
    ParvelCompanionMode companion = ParvelCompanionMode::build;
};

namespace ParvelFileLoader {

// The largest file read: a song is a few megabytes, the largest real ones a few hundred.
inline constexpr std::uint64_t maxFileBytes = std::uint64_t{1} << 30;

// The whole regular file, or the operating system's error (a directory, pipe or device is refused;
// a file above maxFileBytes is EFBIG).
Expected<Bytes, std::error_code> readFile(const std::filesystem::path& url);
// The whole regular file when `accepts` takes its first `headSize` bytes (fewer when the file is
// shorter); otherwise only those bytes, whatever the file's size, so that what is no song is refused
// without reading all of it.
Expected<Bytes, std::error_code> readFileIf(const std::filesystem::path& url, std::size_t headSize,
                                            const std::function<bool(ByteView)>& accepts);
// The text for an error of readFile or readFileIf.
std::string readErrorText(const std::error_code& error);

// Reads and checks a file; meant for a background thread. Cancellation is checked between steps.
// The header is checked before the rest is read.
ParvelLoadOutcome load(const std::filesystem::path& url, const std::stop_token& stop = {},
                       ParvelLoadOptions options = {});

// Everything after the read, on bytes already in memory; `url` names the file and picks the route.
ParvelLoadOutcome load(Bytes data, const std::filesystem::path& url, const std::stop_token& stop = {},
                       ParvelLoadOptions options = {});

// The header checks and the analysis of a Standard MIDI File, or the reason it is refused.
Expected<MIDIFileInfo, ParvelLoadError> parseSupportedSMF(ByteView data);
// The same from what SMFHeader::read(data) answered and, for a header it read,
// SMFTrackEventWalker::trackChunks(data, header->trackCount).
Expected<MIDIFileInfo, ParvelLoadError> parseSupportedSMF(ByteView data,
                                                          const Expected<SMFHeader, SMFHeaderError>& header,
                                                          std::span<const SMFTrackChunk> chunks);

} // namespace ParvelFileLoader
} // namespace parvel
