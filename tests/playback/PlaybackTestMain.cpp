#include "platform/ParvelBundleInformation.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Keep the user's own defaults (and with them the log-file switch) out of the tests.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    // The tests read the log lines from the debugging-window sink, so diagnostics are on.
    parvel::ParvelBundleInformation information;
    information.setValue("ParvelDiagnosticsEnabled", true);
    parvel::ParvelBundleInformation::setMainForTesting(information);
    return RUN_ALL_TESTS();
}
