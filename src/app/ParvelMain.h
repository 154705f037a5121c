#pragma once

#include "app/AppDelegate.h"

#include <functional>

namespace parvel {

// The pieces the application is assembled from.
struct ParvelAppParts {
    AppDelegate::MainContentFactory makeMainViewController;
    // Connects the parts to the delegate's signals (and the log's), once, on the main thread, right after
    // the delegate is made and before it handles anything. The delegate is the program's for its whole run.
    std::function<void(AppDelegate&)> connect;
};

// The program: hands its files to a Parvel already running for this user and display and ends, or
// becomes that Parvel. Answers the exit status.
int parvelMain(int argc, char** argv, ParvelAppParts parts);

} // namespace parvel
