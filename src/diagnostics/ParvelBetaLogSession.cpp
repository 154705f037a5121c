#include "diagnostics/ParvelAlertPresenter.h"
#include "diagnostics/ParvelBetaLog.h"
#include "diagnostics/ParvelBetaLogStore.h"
#include "platform/ParvelMachineOverview.h"
#include "platform/ParvelUserDefaults.h"

#include <QtGlobal>

namespace parvel {

bool ParvelBetaLog::isHostingTestRun() {
    // Present with any value, the empty one included.
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

void ParvelBetaLog::askForBetaLogPermissionIfNeeded() {
    ParvelUserDefaults& defaults = ParvelUserDefaults::standard();
    if (defaults.boolForKey(consentAskedKey) || !alertPresenter_) {
        return;
    }
    const std::size_t choice = alertPresenter_->runModal(
        {"Allow Parvel to create a beta log file?",
         "The beta log is used only for crashes and freezes. You can still use the Debugging Window if you "
         "choose not to create a file.",
         {"Allow", "Not Now"}});
    if (choice == ParvelAlert::noAnswer) {
        // Asked again at the next start.
        return;
    }
    defaults.setBool(consentAskedKey, true);
    defaults.setBool(fileLoggingEnabledKey, choice == 0);
    // The answer holds even if this process does not get to quit normally.
    defaults.synchronize();
}

void ParvelBetaLog::startSession() {
    if (!diagnosticsEnabled() || isHostingTestRun()) {
        return;
    }
    askForBetaLogPermissionIfNeeded();
    if (!fileLoggingEnabled()) {
        debug("betaLOG file logging disabled. Debugging Window logging remains available.");
        return;
    }
    std::string marker = "Session active since " + timestamp() + "\n";
    // The start line goes to the file only.
    std::string startLine = formattedLine("Application Session Started", "ParvelBetaLog.startSession");
    betaLogStore().startSession(initialLogText(), std::move(marker), std::move(startLine),
                                [this](const ParvelBetaLogSessionStartResult& result) {
                                    if (result.errorMessage) {
                                        debug("betaLOG file setup failed: " + *result.errorMessage);
                                    }
                                    if (result.previousSessionWasActive) {
                                        log("Possible previous crash or forced quit detected",
                                            "ParvelBetaLog.startSession");
                                        showPreviousCrashPrompt();
                                    }
                                });
}

void ParvelBetaLog::finishSession() {
    // Quitting never waits for a machine overview that has not finished.
    ParvelMachineOverview::stopAllAtQuit();
    if (!diagnosticsEnabled()) {
        return;
    }
    log("Application Session Ended Normally", "ParvelBetaLog.finishSession");
    betaLogStore().finishSession();
    // The next launch must not take this quit for a crash.
    betaLogStore().waitUntilIdle();
}

void ParvelBetaLog::showPreviousCrashPrompt() {
    if (!alertPresenter_) {
        return;
    }
    const std::size_t choice =
        alertPresenter_->runModal({"Parvel may not have closed normally last time.",
                                   "Would you like to email the beta log to " + makerName() + "?",
                                   {"Email Report", "Not Now"}});
    if (choice == 0) {
        emit emailReportChosen();
    }
}

} // namespace parvel
