#include "platform/ParvelBundleInformation.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    // The tests read the service's log lines from the debugging-window sink, so diagnostics are on.
    parvel::ParvelBundleInformation information = parvel::ParvelBundleInformation::main();
    information.setValue("ParvelDiagnosticsEnabled", true);
    parvel::ParvelBundleInformation::setMainForTesting(information);
    return RUN_ALL_TESTS();
}
