#pragma once

#include "diagnostics/ParvelBetaLog.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace parvel::test {

// Collects the log lines written while it exists, each as "message | function" without the timestamp.
class LogCapture : public ParvelDebugWindowSink {
public:
    LogCapture() {
        QCoreApplication::sendPostedEvents(); // lines queued by earlier tests are not ours
        ParvelBetaLog::shared().setDebugWindowSink(this);
    }
    ~LogCapture() override { ParvelBetaLog::shared().setDebugWindowSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void append(const std::string& text) override {
        const auto close = text.find("] ");
        std::string line = close == std::string::npos ? text : text.substr(close + 2);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        lines_.push_back(std::move(line));
    }

    // The lines so far, once the queued ones have run.
    const std::vector<std::string>& lines() {
        QCoreApplication::sendPostedEvents();
        return lines_;
    }

private:
    std::vector<std::string> lines_;
};

} // namespace parvel::test
