#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class QThreadPool;

namespace parvel::ParvelBackgroundWork {

// Runs `work` on a thread of `pool` (the global pool when null), then `done` on the main thread, through
// the main-thread hand-off, once the work has finished, unless `context` has been destroyed by then.
// Everything `work` wrote is visible to `done`. Call on the main thread, where `context` lives.
void start(std::function<void()> work, QObject& context, std::function<void()> done,
           QThreadPool* pool = nullptr);

// The same with a value: `ready` receives what `make` answered, or nothing when it threw.
template <class T, class Make>
void deliver(Make make, QObject& context, std::function<void(std::optional<T>)> ready,
             QThreadPool* pool = nullptr) {
    auto result = std::make_shared<std::optional<T>>();
    start(
        [result, make = std::move(make)]() mutable {
            try {
                result->emplace(make());
            } catch (...) {
                result->reset();
            }
        },
        context, [result, ready = std::move(ready)] { ready(std::move(*result)); }, pool);
}

} // namespace parvel::ParvelBackgroundWork
