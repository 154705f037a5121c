#include "playback/ParvelLoadCoordinator.h"

#include <utility>

namespace parvel {

ParvelLoadCoordinator::~ParvelLoadCoordinator() {
    cancelTask();
}

ParvelLoadCoordinator::Generation ParvelLoadCoordinator::begin() {
    ++generation_;
    cancelTask();
    return generation_;
}

void ParvelLoadCoordinator::store(ParvelLoadTask task) {
    task_ = std::move(task);
}

void ParvelLoadCoordinator::cancel() {
    ++generation_;
    cancelTask();
}

void ParvelLoadCoordinator::cancelTask() {
    if (task_) {
        task_->cancel();
        task_.reset();
    }
}

} // namespace parvel
