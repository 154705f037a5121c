#pragma once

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

} // namespace parvel::ParvelMIDIFileSupport
