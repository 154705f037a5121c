#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace parvel {

// Runs jobs one at a time, in submission order, on its own thread, which it owns: made with the executor,
// joined by its destructor. A job is work to carry out, not a notification; it sends nothing itself.
class ParvelSerialExecutor {
public:
    ParvelSerialExecutor();
    // Runs the jobs still queued, then stops the thread.
    ~ParvelSerialExecutor();
    ParvelSerialExecutor(const ParvelSerialExecutor&) = delete;
    ParvelSerialExecutor& operator=(const ParvelSerialExecutor&) = delete;

    // May be called from any thread, also from a job.
    void submit(std::function<void()> job);

    // Blocks until every job submitted before the call has run. From a job it returns at once, since
    // waiting there could never end.
    void waitUntilIdle();

    // True on the executor's own thread.
    bool isCurrent() const;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace parvel
