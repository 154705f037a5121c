#pragma once

#include <string>

namespace parvel {

// Why no socket can be offered to later starts, with the folder and the reason in its text.
struct ParvelSingleInstanceError {
    enum class Kind {
        folderNotCreated, // the private folder for the socket could not be made
        folderNotPrivate, // a folder of that name exists but is a link, another user's, or open to others
    };
    Kind kind = Kind::folderNotPrivate;
    std::string description;
};

} // namespace parvel
