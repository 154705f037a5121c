#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace parvel {

// Exit codes of parvel-tool.
enum ToolExit : int { exitSuccess = 0, exitFailure = 1, exitUsage = 2 };

// Runs one parvel-tool command (arguments without the program name). "play" is handled by main().
// Setting `cancel` stops a render, which then leaves no file behind.
int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
            const std::atomic<bool>* cancel = nullptr);

std::string toolUsage();

} // namespace parvel
