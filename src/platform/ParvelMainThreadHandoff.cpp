#include "platform/ParvelMainThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>

#include <deque>
#include <mutex>
#include <utility>

// Why it is built this way. Qt's own queue of posted events would carry the jobs in the right order,
// but it is guarded inside the Qt library, which ThreadSanitizer does not see into: to it, a job's
// captures written on a worker and read on the main thread are a race, and so is the job's memory freed
// on the main thread. So the jobs travel through this file's own queue under this file's own mutex,
// which carries the happens-before edge from the handing thread to the main thread. Qt's queue carries
// only a wake-up: an empty event, allocated and posted while the mutex is held, never read by our code,
// and freed by Qt only after the main thread has taken the mutex (in customEvent, or in the destructor
// when it goes unrun). One wake-up per job, not one per batch, so that each job keeps its place among
// the main thread's other posted events, as a queued call would, and a job that runs a nested event
// loop lets the jobs behind it run there. No descriptor, no notifier, no lock per job.

namespace parvel {

namespace {

struct Job {
    bool guarded = false;
    QPointer<QObject> receiver;
    std::function<void()> run;
};

// Shared by every thread. Never destroyed: threads may hand off until the process ends.
struct Queue {
    std::mutex mutex;
    std::deque<Job> jobs;
    ParvelMainThreadHandoff* handoff = nullptr;
};

Queue& queue() {
    static auto* const shared = new Queue;
    return *shared;
}

QEvent::Type wakeUpType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void enqueue(Job job) {
    if (!job.run) {
        return;
    }
    Queue& shared = queue();
    const std::lock_guard lock(shared.mutex);
    if (!shared.handoff) {
        return;
    }
    shared.jobs.push_back(std::move(job));
    // Under the mutex: the hand-off cannot be destroyed meanwhile, and the wake-up's memory is ordered
    // before the main thread's next lock.
    QCoreApplication::postEvent(shared.handoff, new QEvent(wakeUpType()));
}

void makeMainThreadHandoff() {
    ParvelMainThreadHandoff::makeForApplication();
}

} // namespace

// Every application object gets its hand-off in its constructor.
Q_COREAPP_STARTUP_FUNCTION(makeMainThreadHandoff)

void ParvelMainThreadHandoff::post(std::function<void()> job) {
    enqueue({false, {}, std::move(job)});
}

void ParvelMainThreadHandoff::post(QPointer<QObject> receiver, std::function<void()> job) {
    enqueue({true, std::move(receiver), std::move(job)});
}

void ParvelMainThreadHandoff::makeForApplication() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    auto* made = new ParvelMainThreadHandoff(application);
    Queue& shared = queue();
    const std::lock_guard lock(shared.mutex);
    shared.handoff = made;
}

ParvelMainThreadHandoff::ParvelMainThreadHandoff(QObject* application) : QObject(application) {}

ParvelMainThreadHandoff::~ParvelMainThreadHandoff() {
    std::deque<Job> unrun;
    {
        Queue& shared = queue();
        const std::lock_guard lock(shared.mutex);
        if (shared.handoff == this) {
            shared.handoff = nullptr;
            unrun.swap(shared.jobs);
        }
    }
    // The jobs go here, outside the lock; their wake-ups go with this object.
}

void ParvelMainThreadHandoff::customEvent(QEvent* /*wakeUp*/) {
    Job job;
    {
        Queue& shared = queue();
        const std::lock_guard lock(shared.mutex);
        if (shared.jobs.empty()) {
            return;
        }
        job = std::move(shared.jobs.front());
        shared.jobs.pop_front();
    }
    if (job.guarded && !job.receiver) {
        return;
    }
    job.run();
}

} // namespace parvel
