#pragma once

#include <QString>

#include <string>

namespace parvel::testing {

// This test process's own scratch folder; the user defaults live in it too.
QString sandboxPath();

// A fresh, not yet existing path inside the sandbox.
QString freshSandboxPath(const QString& stem);

// Runs the replies that background work has queued for the main thread.
void runMainThreadReplies();

std::string readFile(const QString& path);
void writeFile(const QString& path, const std::string& text);

} // namespace parvel::testing
