#pragma once

#include "app/AppDelegate.h"

#include <functional>

namespace parvel {

// The pieces the application is assembled from.
struct ParvelAppParts {
    AppDelegate::MainContentFactory makeMainViewController;
    AppDelegateHooks hooks;
    // "Email Report" of the prompt after a session that did not end: the complete bug report e-mail.
    std::function<void()> emailCompleteBugReport;
    // After start-up, with the window and its controller in place.
    std::function<void(AppDelegate&)> didFinishLaunching;
};

// The program: hands its files to a Parvel already running for this user and display and ends, or
// becomes that Parvel. Answers the exit status.
int parvelMain(int argc, char** argv, ParvelAppParts parts);

} // namespace parvel
