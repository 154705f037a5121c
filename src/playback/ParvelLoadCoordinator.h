#pragma once

#include "playback/ParvelLoadTask.h"

#include <cstdint>
#include <optional>

namespace parvel {

// Numbers the main window's file loads so that only the newest may change the window, and cancels the
// previous load's task when a new load begins or the song is cleared. Main thread only.
class ParvelLoadCoordinator {
public:
    using Generation = std::int64_t;

    ParvelLoadCoordinator() = default;
    ~ParvelLoadCoordinator();
    ParvelLoadCoordinator(const ParvelLoadCoordinator&) = delete;
    ParvelLoadCoordinator& operator=(const ParvelLoadCoordinator&) = delete;

    // The number of the load that starts now; the previous load's task is cancelled and forgotten.
    [[nodiscard]] Generation begin();
    // The task of the load just begun.
    void store(ParvelLoadTask task);
    [[nodiscard]] bool isCurrent(Generation generation) const { return generation == generation_; }
    // Makes every load in flight stale (a clear).
    void cancel();

private:
    void cancelTask();

    Generation generation_ = 0;
    std::optional<ParvelLoadTask> task_;
};

} // namespace parvel
