#pragma once

#include "base/Bytes.h"

#include <filesystem>
#include <optional>
#include <string>

namespace parvel::FileIO {

// Writes through a temporary file in the same folder and renames it into place, so the target is
// either left as it was or holds all of `data`. Answers the failure's description, or nothing.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, ByteView data);

} // namespace parvel::FileIO
