#pragma once

namespace parvel::ParvelTerminationSignals {

// SIGTERM (a logout, a service manager) and SIGINT quit the application the normal way, so that the
// window's place is saved and the session ends; only a kill leaves a session that did not end. A signal
// that comes while a modal question is open closes the question unanswered; one that comes before the
// event loop runs (a question at start-up) quits as soon as it does. Call once, after the application
// object exists.
void quitApplicationOnTermination();

// True once a termination signal has come.
[[nodiscard]] bool terminationRequested();

// Runs the application's event loop and answers its exit status; a termination asked for before it
// started ends it at once.
int exec();

} // namespace parvel::ParvelTerminationSignals
