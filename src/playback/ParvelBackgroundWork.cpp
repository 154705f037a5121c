#include "playback/ParvelBackgroundWork.h"

#include "platform/ParvelMainThreadHandoff.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace parvel::ParvelBackgroundWork {

void start(std::function<void()> work, QObject& context, std::function<void()> done, QThreadPool* pool) {
    // Taken here, on the context's thread, where the context cannot die meanwhile.
    QPointer<QObject> guard(&context);
    (pool ? pool : QThreadPool::globalInstance())
        ->start([guard = std::move(guard), work = std::move(work), done = std::move(done)]() mutable {
            work();
            ParvelMainThreadHandoff::post(std::move(guard), std::move(done));
        });
}

} // namespace parvel::ParvelBackgroundWork
