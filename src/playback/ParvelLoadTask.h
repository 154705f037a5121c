#pragma once

#include <stop_token>

namespace parvel {

// A handle on one background file load. Copies share the load: cancelling any of them cancels it. The
// worker reads the stop token; the delivery on the UI thread drops the result of a cancelled load.
class ParvelLoadTask {
public:
    void cancel() { source_.request_stop(); }
    [[nodiscard]] bool isCancelled() const { return source_.stop_requested(); }
    [[nodiscard]] std::stop_token stopToken() const { return source_.get_token(); }

    friend bool operator==(const ParvelLoadTask&, const ParvelLoadTask&) = default;

private:
    std::stop_source source_;
};

} // namespace parvel
