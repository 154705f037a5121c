#pragma once

#include <string>

namespace parvel {

// Why a file could not be written, with the path and the operating system's reason in its text.
struct FileWriteError {
    enum class Kind { create, write, flush, move };
    Kind kind = Kind::write;
    std::string description;
};

} // namespace parvel
