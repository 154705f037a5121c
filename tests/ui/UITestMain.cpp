#include "platform/ParvelBundleInformation.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists the tests: it runs without a display and needs no GUI.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);

    // The log-line tests read the debugging-window sink, so diagnostics are on.
    parvel::ParvelBundleInformation information;
    information.setValue("ParvelDiagnosticsEnabled", true);
    parvel::ParvelBundleInformation::setMainForTesting(information);
    return RUN_ALL_TESTS();
}
