#pragma once

#include "base/MIDIFilePlayer.h"

#include <filesystem>
#include <memory>

namespace parvel {

struct TerminalPlayerOptions {
    std::filesystem::path file;
    bool loud = false;
};

// `parvel-tool play`: plays one file with the player controller and reads single keys from the
// terminal. Needs a QCoreApplication. Returns the process exit status.
int runTerminalPlayer(const TerminalPlayerOptions& options, std::shared_ptr<MIDIFilePlayerFactory> factory);

} // namespace parvel
