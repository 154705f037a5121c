#pragma once

#include "platform/ParvelDesktopHandOffs.h"

#include <QString>

#include <optional>

namespace parvel::ParvelFileRevealer {

// Shows the file selected in the file manager; when the file manager does not answer, opens the folder
// that holds it; with no file, beeps. The fallback happens once the file manager's answer is in, so
// handOffs must outlive it.
void reveal(ParvelDesktopHandOffs& handOffs, const std::optional<QString>& filePath);

} // namespace parvel::ParvelFileRevealer
