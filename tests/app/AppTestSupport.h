#pragma once

#include "diagnostics/ParvelBetaLog.h"
#include "support/SandboxTestSupport.h"

#include <string>
#include <vector>

namespace parvel::testing {

// Collects log lines without their "[timestamp] " opening.
class RecordingLogWindow : public ParvelDebugWindowSink {
public:
    void append(const std::string& text) override;
    std::vector<std::string> lines;
};

} // namespace parvel::testing
