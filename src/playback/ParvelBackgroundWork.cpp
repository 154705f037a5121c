#include "playback/ParvelBackgroundWork.h"

#include <QObject>
#include <QSocketNotifier>
#include <QThreadPool>

#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace parvel::ParvelBackgroundWork {

namespace {

// The worker marks the work finished here and wakes the UI thread through the event descriptor; the
// mutex orders the work's writes before the UI thread's reads.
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
    bool finished = false;
    const int fd;
};

} // namespace

void runLater(QObject& context, std::function<void()> done) {
    QMetaObject::invokeMethod(&context, std::move(done), Qt::QueuedConnection);
}

bool start(std::function<void()> work, QObject& context, std::function<void()> done, QThreadPool* pool) {
    auto handoff = std::make_shared<Handoff>();
    if (handoff->fd < 0) {
        return false;
    }
    // A child of the context: once the context is destroyed, nothing is delivered.
    auto* notifier = new QSocketNotifier(handoff->fd, QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, handoff, done = std::move(done)] {
                         notifier->setEnabled(false);
                         // Free of the context, so a `done` that destroys the context leaves this call
                         // intact.
                         notifier->setParent(nullptr);
                         notifier->deleteLater();
                         std::uint64_t wakeups = 0;
                         (void)!::read(handoff->fd, &wakeups, sizeof wakeups);
                         bool finished = false;
                         {
                             const std::lock_guard lock(handoff->mutex);
                             finished = handoff->finished;
                         }
                         if (finished) {
                             done();
                         }
                     });
    (pool ? pool : QThreadPool::globalInstance())->start([handoff, work = std::move(work)] {
        work();
        {
            const std::lock_guard lock(handoff->mutex);
            handoff->finished = true;
        }
        const std::uint64_t one = 1;
        (void)!::write(handoff->fd, &one, sizeof one);
    });
    return true;
}

} // namespace parvel::ParvelBackgroundWork
