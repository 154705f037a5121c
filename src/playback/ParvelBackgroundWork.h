#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class QThreadPool;

namespace parvel::ParvelBackgroundWork {

// Runs `work` on a thread of `pool` (the global pool when null), then `done` on `context`'s thread once
// the work has finished, unless `context` has been destroyed by then. Everything `work` wrote is visible
// to `done`. False, with nothing run, when the UI thread's wake-up descriptor cannot be made (the
// process is out of descriptors). Call on `context`'s thread.
[[nodiscard]] bool start(std::function<void()> work, QObject& context, std::function<void()> done,
                         QThreadPool* pool = nullptr);

// Runs `done` on `context`'s thread from its event loop, unless `context` has been destroyed by then.
void runLater(QObject& context, std::function<void()> done);

// The same with a value: `ready` receives what `make` answered, or nothing when it threw. Without a
// wake-up descriptor `make` runs here and `ready` follows through the event loop.
template <class T, class Make>
void deliver(Make make, QObject& context, std::function<void(std::optional<T>)> ready,
             QThreadPool* pool = nullptr) {
    auto result = std::make_shared<std::optional<T>>();
    std::function<void()> work = [result, make = std::move(make)]() mutable {
        try {
            result->emplace(make());
        } catch (...) {
            result->reset();
        }
    };
    std::function<void()> done = [result, ready = std::move(ready)] { ready(std::move(*result)); };
    if (!start(work, context, done, pool)) {
        work();
        runLater(context, std::move(done));
    }
}

} // namespace parvel::ParvelBackgroundWork
