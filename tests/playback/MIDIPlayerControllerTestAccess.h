#pragma once

#include "playback/MIDIPlayerController.h"

#include <chrono>

namespace parvel {

// Reaches the controller's progress clock: the tests drive the ticks themselves.
struct MIDIPlayerControllerTestAccess {
    static void tick(MIDIPlayerController& controller) { controller.tick(); }
    static bool clockRunning(const MIDIPlayerController& controller) { return controller.timer_.isActive(); }
    static std::chrono::milliseconds clockInterval(const MIDIPlayerController& controller) {
        return controller.timer_.intervalAsDuration();
    }
};

} // namespace parvel
