#pragma once

#include "base/Bytes.h"

#include <filesystem>
#include <set>
#include <string>

namespace parvel::ParvelMIDIFileSupport {

// Extensions in lower case, without the dot.
const std::set<std::string>& standardExtensions();
const std::set<std::string>& midi2ClipExtensions();
const std::set<std::string>& loadableExtensions();

// The path's extension, lower-cased, without the dot ("" when there is none).
std::string lowercasedExtension(const std::filesystem::path& url);
bool isSupported(const std::filesystem::path& url);
bool hasMIDI2ClipExtension(const std::filesystem::path& url);

// True when a file's first bytes open a Standard MIDI File ("MThd") or a MIDI 2.0 clip ("SMF2CLIP").
bool hasSupportedSignature(ByteView head);
// A file the user opened by name (command line, desktop, media controls): a supported extension, or
// first bytes that make it a Standard MIDI File or a clip, whatever its name. Reads at most the first
// eight bytes of a regular file, and nothing for a supported extension; a pipe or device is no file.
bool isSupportedForOpening(const std::filesystem::path& url);

} // namespace parvel::ParvelMIDIFileSupport
