#include "AppTestSupport.h"

namespace parvel::testing {

void RecordingLogWindow::append(const std::string& text) {
    const auto close = text.find("] ");
    lines.push_back(close == std::string::npos ? text : text.substr(close + 2));
}

} // namespace parvel::testing
