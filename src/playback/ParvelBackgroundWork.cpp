#include "playback/ParvelBackgroundWork.h"

#include "platform/ParvelMainThreadHandoff.h"

#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <mutex>

namespace parvel::ParvelBackgroundWork {

namespace {

// The pool's queue, like the event queue, is guarded inside the Qt library, out of ThreadSanitizer's
// sight. So a task carries its own hand-over to the worker: everything in it is written before the
// main thread releases this mutex and read after the worker has taken it. One mutex for all tasks, held
// only for the hand-over: a mutex of the task's own would itself be memory passed without an edge. The
// result goes back through the main-thread hand-off, which carries its own edge the other way.
std::mutex handOver;

class Task final : public QRunnable {
public:
    Task(QPointer<QObject> guard, std::function<void()> work, std::function<void()> done)
        : guard_(std::move(guard)), work_(std::move(work)), done_(std::move(done)) {
        const std::lock_guard written(handOver);
    }

    void run() override {
        { const std::lock_guard received(handOver); }
        work_();
        ParvelMainThreadHandoff::post(std::move(guard_), std::move(done_));
    }

private:
    QPointer<QObject> guard_;
    std::function<void()> work_;
    std::function<void()> done_;
};

} // namespace

void start(std::function<void()> work, QObject& context, std::function<void()> done, QThreadPool* pool) {
    // The guard is taken here, on the context's thread, where the context cannot die meanwhile. The pool
    // deletes the task once it has run.
    (pool ? pool : QThreadPool::globalInstance())
        ->start(new Task(QPointer<QObject>(&context), std::move(work), std::move(done)));
}

} // namespace parvel::ParvelBackgroundWork
