#pragma once

#include "diagnostics/ParvelBetaLog.h"

#include <QString>

#include <string>
#include <vector>

namespace parvel::testing {

// A fresh, not yet existing path inside this test process's scratch folder.
QString freshSandboxPath(const QString& stem);

// Collects log lines without their "[timestamp] " opening.
class RecordingLogWindow : public ParvelDebugWindowSink {
public:
    void append(const std::string& text) override;
    std::vector<std::string> lines;
};

} // namespace parvel::testing
