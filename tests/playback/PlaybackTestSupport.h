#pragma once

#include "base/Bytes.h"
#include "diagnostics/ParvelBetaLog.h"

#include <charconv>
#include <string>
#include <vector>

namespace parvel::testing {

// Shortest round-trip text of a double, so journal entries read "onProgress(3.5, 10)".
inline std::string num(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Collects log lines from the debugging-window sink as "log <message> | <label>", without the timestamp,
// into a journal that other test doubles may share. Restores the previous sink when destroyed.
class LogCapture : public ParvelDebugWindowSink {
public:
    explicit LogCapture(std::vector<std::string>& journal) : journal_(journal) {
        previous_ = ParvelBetaLog::shared().debugWindowSink();
        ParvelBetaLog::shared().setDebugWindowSink(this);
    }
    ~LogCapture() override { ParvelBetaLog::shared().setDebugWindowSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void append(const std::string& text) override {
        // "[" timestamp "] " message " | " label "\n"
        std::string line = text;
        if (!line.empty() && line.front() == '[') {
            const auto close = line.find("] ");
            if (close != std::string::npos) {
                line.erase(0, close + 2);
            }
        }
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        journal_.push_back("log " + line);
    }

private:
    std::vector<std::string>& journal_;
    ParvelDebugWindowSink* previous_ = nullptr;
};

// Format 0, division 480: a drum note (channel index 9, velocity 40) and a piano note (channel index 0,
// velocity 64), both from tick 0 to 480. The loudness rewrite changes only the drum velocity.
inline Bytes drumAndPianoSMF() {
    // clang-format off
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
            'M', 'T', 'r', 'k', 0, 0, 0, 21,
            0x00, 0x99, 0x24, 0x28, 0x00, 0x90, 0x3C, 0x40,       // note ons at 0
            0x83, 0x60, 0x89, 0x24, 0x40, 0x00, 0x80, 0x3C, 0x40, // note offs at 480
            0x00, 0xFF, 0x2F, 0x00};                              // end of track
    // clang-format on
}

} // namespace parvel::testing
