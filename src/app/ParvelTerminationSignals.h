#pragma once

namespace parvel::ParvelTerminationSignals {

// SIGTERM (a logout, a service manager) and SIGINT quit the application the normal way, so that the
// window's place is saved and the session ends; only a kill leaves a session that did not end. Call once,
// after the application object exists.
void quitApplicationOnTermination();

} // namespace parvel::ParvelTerminationSignals
