#include "playback/ParvelBackgroundLoad.h"

#include <QObject>
#include <QSocketNotifier>
#include <QThreadPool>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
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

// The worker leaves the outcome here and wakes the UI thread through the event descriptor. Shared by
// both sides, so the descriptor stays open until neither needs it.
struct Handoff {
    Handoff() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Handoff() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    std::mutex mutex;
    std::optional<ParvelLoadOutcome> outcome;
    const int fd;
};

void deliverOutcome(ParvelLoadOutcome outcome, const Delivery& deliver) {
    if (auto* file = std::get_if<ParvelLoadedFile>(&outcome)) {
        deliver(std::move(*file));
    } else if (auto* error = std::get_if<ParvelLoadError>(&outcome)) {
        deliver(std::move(*error));
    }
}

} // namespace

ParvelLoadTask start(Work work, QObject& context, Delivery deliver, QThreadPool* pool) {
    ParvelLoadTask task;
    auto handoff = std::make_shared<Handoff>();
    if (handoff->fd < 0) {
        const auto failure = ParvelLoadError::playbackPreparationFailed(
            std::string("could not start a background load: ") +
            std::error_code(errno, std::generic_category()).message());
        QMetaObject::invokeMethod(
            &context,
            [task, failure, deliver = std::move(deliver)] {
                if (!task.isCancelled()) {
                    deliver(failure);
                }
            },
            Qt::QueuedConnection);
        return task;
    }

    // A child of the context: once the context is destroyed, nothing is delivered.
    auto* notifier = new QSocketNotifier(handoff->fd, QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, handoff, task, deliver = std::move(deliver)] {
                         notifier->setEnabled(false);
                         // Free of the context, so a delivery that destroys the context leaves this
                         // call intact.
                         notifier->setParent(nullptr);
                         notifier->deleteLater();
                         std::uint64_t wakeups = 0;
                         (void)!::read(handoff->fd, &wakeups, sizeof wakeups);
                         std::optional<ParvelLoadOutcome> outcome;
                         {
                             const std::lock_guard lock(handoff->mutex);
                             outcome.swap(handoff->outcome);
                         }
                         if (outcome && !task.isCancelled()) {
                             deliverOutcome(std::move(*outcome), deliver);
                         }
                     });

    (pool ? pool : QThreadPool::globalInstance())
        ->start([handoff, work = std::move(work), stop = task.stopToken()] {
            ParvelLoadOutcome outcome = runGuarded(work, stop);
            {
                const std::lock_guard lock(handoff->mutex);
                handoff->outcome = std::move(outcome);
            }
            const std::uint64_t one = 1;
            (void)!::write(handoff->fd, &one, sizeof one);
        });
    return task;
}

ParvelLoadTask start(std::filesystem::path url, QObject& context, Delivery deliver, QThreadPool* pool) {
    return start(
        [url = std::move(url)](const std::stop_token& stop) { return ParvelFileLoader::load(url, stop); },
        context, std::move(deliver), pool);
}

} // namespace parvel::ParvelBackgroundLoad
