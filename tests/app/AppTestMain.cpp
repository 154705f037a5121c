#include "AppTestSupport.h"

#include "diagnostics/ParvelBetaLog.h"
#include "platform/ParvelBundleInformation.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace parvel::testing {

namespace {
std::unique_ptr<QTemporaryDir> sandbox;
int freshCount = 0;
} // namespace

QString freshSandboxPath(const QString& stem) {
    return sandbox->filePath(stem + u'-' + QString::number(++freshCount));
}

void RecordingLogWindow::append(const std::string& text) {
    const auto close = text.find("] ");
    lines.push_back(close == std::string::npos ? text : text.substr(close + 2));
}

} // namespace parvel::testing

int main(int argc, char** argv) {
    // Never the real user's settings, data or sessions.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XCTestConfigurationFilePath", "");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    parvel::testing::sandbox = std::make_unique<QTemporaryDir>();
    if (!parvel::testing::sandbox->isValid()) {
        return 2;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       parvel::testing::sandbox->filePath(QStringLiteral("config")));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    parvel::testing::sandbox.reset();
    return result;
}
