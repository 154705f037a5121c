#include "support/SandboxTestSupport.h"

#include "platform/ParvelUserDefaults.h"

#include <QCoreApplication>
#ifdef PARVEL_TEST_WIDGETS
#include <QApplication>
#endif
#include <QFile>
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

QString sandboxPath() {
    return sandbox->path();
}

QString freshSandboxPath(const QString& stem) {
    return sandbox->filePath(stem + u'-' + QString::number(++freshCount));
}

void runMainThreadReplies() {
    QCoreApplication::sendPostedEvents();
}

std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable " + path.toStdString() + ">";
    }
    return file.readAll().toStdString();
}

void writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace parvel::testing

int main(int argc, char** argv) {
    // Never the real user's settings or data; each process (tests may run in parallel) gets its own folder.
    QStandardPaths::setTestModeEnabled(true);
    // The program under test knows it hosts a test run, as it does under CTest.
    qputenv("XCTestConfigurationFilePath", "");
#ifdef PARVEL_TEST_WIDGETS
    // Also when CTest lists the tests, which it does without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    parvel::testing::sandbox = std::make_unique<QTemporaryDir>();
    if (!parvel::testing::sandbox->isValid()) {
        return 2;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       parvel::testing::sandbox->filePath(QStringLiteral("config")));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Written now, so that nothing recreates the sandbox once it is gone.
    parvel::ParvelUserDefaults::standard().synchronize();
    parvel::testing::sandbox.reset();
    return result;
}
