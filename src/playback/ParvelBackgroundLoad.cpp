#include "playback/ParvelBackgroundLoad.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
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

} // namespace

ParvelLoadTask start(Work work, QObject& context, Delivery deliver, QThreadPool* pool) {
    ParvelLoadTask task;
    auto promise = std::make_shared<QPromise<ParvelLoadOutcome>>();

    // A child of the context: once the context is destroyed, nothing is delivered.
    auto* watcher = new QFutureWatcher<ParvelLoadOutcome>(&context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, task, deliver = std::move(deliver)] {
                         // Free of the context, so a delivery that destroys the context leaves this
                         // call intact.
                         watcher->setParent(nullptr);
                         watcher->deleteLater();
                         if (task.isCancelled()) {
                             return;
                         }
                         QFuture<ParvelLoadOutcome> future = watcher->future();
                         if (future.resultCount() == 0) {
                             return;
                         }
                         ParvelLoadOutcome outcome = future.takeResult();
                         if (auto* file = std::get_if<ParvelLoadedFile>(&outcome)) {
                             deliver(std::move(*file));
                         } else if (auto* error = std::get_if<ParvelLoadError>(&outcome)) {
                             deliver(std::move(*error));
                         }
                     });
    promise->start();
    watcher->setFuture(promise->future());

    (pool ? pool : QThreadPool::globalInstance())
        ->start([promise, work = std::move(work), stop = task.stopToken()] {
            promise->addResult(runGuarded(work, stop));
            promise->finish();
        });
    return task;
}

ParvelLoadTask start(std::filesystem::path url, QObject& context, Delivery deliver, QThreadPool* pool) {
    return start([url = std::move(url)](std::stop_token stop) { return ParvelFileLoader::load(url, stop); },
                 context, std::move(deliver), pool);
}

} // namespace parvel::ParvelBackgroundLoad
