#include "diagnostics/ParvelSerialExecutor.h"

#include <future>

namespace parvel {

ParvelSerialExecutor::ParvelSerialExecutor() : worker_([this] { run(); }) {}

ParvelSerialExecutor::~ParvelSerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ParvelSerialExecutor::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ParvelSerialExecutor::waitUntilIdle() {
    if (isCurrent()) {
        return;
    }
    std::promise<void> reached;
    std::future<void> barrier = reached.get_future();
    submit([&reached] { reached.set_value(); });
    barrier.wait();
}

bool ParvelSerialExecutor::isCurrent() const {
    return std::this_thread::get_id() == worker_.get_id();
}

void ParvelSerialExecutor::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace parvel
