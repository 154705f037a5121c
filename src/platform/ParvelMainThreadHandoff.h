#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace parvel {

// The one way work comes back to the main thread. Any thread hands off a job, a `std::function<void()>`;
// the main thread runs it from its event loop, one turn per job, after every job handed off before it
// from any thread (in the order the hand-off took them). Everything the handing thread wrote before the
// hand-off is visible to the job.
//
// There is one per application object: it is made with the application object, as its child, so it
// lives and dies on the main thread. A job handed off while no application object exists is dropped;
// jobs still waiting when the application object goes are destroyed without running. Queued jobs are
// owned here until they run.
class ParvelMainThreadHandoff final : public QObject {
    Q_OBJECT

public:
    // Any thread: runs `job` on the main thread.
    static void post(std::function<void()> job);
    // Any thread: the same, unless `receiver` has been destroyed by the time the job would run. Take
    // the guard on the receiver's own thread (the main thread), where it cannot die meanwhile.
    static void post(QPointer<QObject> receiver, std::function<void()> job);

    ~ParvelMainThreadHandoff() override;
    ParvelMainThreadHandoff(const ParvelMainThreadHandoff&) = delete;
    ParvelMainThreadHandoff& operator=(const ParvelMainThreadHandoff&) = delete;

    // Main thread: made for the application object by its constructor, not to be called otherwise.
    static void makeForApplication();

protected:
    // Main thread: one wake-up, one job.
    void customEvent(QEvent* wakeUp) override;

private:
    explicit ParvelMainThreadHandoff(QObject* application);
};

} // namespace parvel
