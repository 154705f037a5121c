#pragma once

#include "base/Expected.h"
#include "loader/ParvelFileLoader.h"
#include "playback/ParvelLoadTask.h"

#include <filesystem>
#include <functional>
#include <stop_token>

class QObject;
class QThreadPool;

namespace parvel {

// What a background load hands back to the UI thread.
using ParvelLoadResult = Expected<ParvelLoadedFile, ParvelLoadError>;

// File loads on a worker thread whose results come back, by value, to the UI thread's event loop.
namespace ParvelBackgroundLoad {

using Work = std::function<ParvelLoadOutcome(std::stop_token)>;
using Delivery = std::function<void(ParvelLoadResult)>;

// Runs `work` with the task's stop token on a thread of `pool` (the global pool when null) and calls
// `deliver` with its result on the main thread, unless by then the task has been cancelled, the work
// has answered that it was cancelled, or `context` has been destroyed. An exception escaping `work`
// arrives as a playback-preparation failure. Call on the main thread, where `context` lives.
[[nodiscard]] ParvelLoadTask start(Work work, QObject& context, const Delivery& deliver,
                                   QThreadPool* pool = nullptr);

// The same with the file loader on `url`.
[[nodiscard]] ParvelLoadTask start(std::filesystem::path url, QObject& context, const Delivery& deliver,
                                   QThreadPool* pool = nullptr);

} // namespace ParvelBackgroundLoad
} // namespace parvel
