#include "playback/ParvelBackgroundLoad.h"

#include "playback/ParvelBackgroundWork.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace parvel::ParvelBackgroundLoad {

namespace {

ParvelLoadOutcome runGuarded(const Work& work, std::stop_token stop) {
    try {
        return work(std::move(stop));
    } catch (const std::exception& failure) {
        return ParvelLoadError::playbackPreparationFailed(failure.what());
    } catch (...) {
        return ParvelLoadError::playbackPreparationFailed("unknown failure");
    }
}

void deliverOutcome(ParvelLoadOutcome outcome, const Delivery& deliver) {
    if (auto* file = std::get_if<ParvelLoadedFile>(&outcome)) {
        deliver(std::move(*file));
    } else if (auto* error = std::get_if<ParvelLoadError>(&outcome)) {
        deliver(std::move(*error));
    }
}

} // namespace

ParvelLoadTask start(Work work, QObject& context, const Delivery& deliver, QThreadPool* pool) {
    ParvelLoadTask task;
    // Written by the worker, read on the UI thread once the hand-off says the work has finished.
    auto outcome = std::make_shared<std::optional<ParvelLoadOutcome>>();
    ParvelBackgroundWork::start([outcome, work = std::move(work),
                                 stop = task.stopToken()] { outcome->emplace(runGuarded(work, stop)); },
                                context,
                                [outcome, task, deliver] {
                                    if (*outcome && !task.isCancelled()) {
                                        deliverOutcome(std::move(**outcome), deliver);
                                    }
                                },
                                pool);
    return task;
}

ParvelLoadTask start(std::filesystem::path url, QObject& context, const Delivery& deliver,
                     QThreadPool* pool) {
    return start(
        [url = std::move(url)](const std::stop_token& stop) { return ParvelFileLoader::load(url, stop); },
        context, deliver, pool);
}

} // namespace parvel::ParvelBackgroundLoad
