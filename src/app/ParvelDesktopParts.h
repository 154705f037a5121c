#pragma once

#include "app/ParvelMain.h"

namespace parvel {

// The real application's parts: the main window's content on the sound engine (its SoundFont loading
// in the background from here on), the desktop's media controls and the sound output's reports.
ParvelAppParts parvelDesktopParts();

} // namespace parvel
