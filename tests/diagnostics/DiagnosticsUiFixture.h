#pragma once

#include "diagnostics/ParvelBetaLog.h"
#include "diagnostics/ParvelBetaLogStore.h"
#include "diagnostics/ParvelDebugWindowController.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelMachineOverview.h"
#include "platform/ParvelUserDefaults.h"
#include "support/RecordingDesktopHandOffs.h"
#include "support/SandboxTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrlQuery>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace parvel::testing {

class RecordingWindow : public ParvelDebugWindowSink {
public:
    void append(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Diagnostics on, a fresh log folder, a recording desktop and a machine overview that prints one line.
class DiagnosticsUiTest : public ::testing::Test {
protected:
    static constexpr const char* mailbox = "parvel-support@halvern.example";
    static constexpr const char* overview = "Hardware Overview: test machine\n";

    void SetUp() override {
        folder = freshSandboxPath(QStringLiteral("Beta Logs"));
        log.useBetaLogFolderForTesting(folder.toStdString());
        ParvelBundleInformation information;
        information.setValue("CFBundleIdentifier", std::string("org.halvern.parvel.beta"));
        information.setValue("CFBundleName", std::string("Parvel"));
        information.setValue("CFBundleShortVersionString", std::string("2.0"));
        information.setValue("CFBundleVersion", std::string("17"));
        information.setValue("ParvelSupportEmailAddress", std::string(mailbox));
        information.setValue("ParvelMakerName", std::string("Halvern Software"));
        ParvelBundleInformation::setMainForTesting(information);

        const QString program = freshSandboxPath(QStringLiteral("overview"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\nprintf '") + QByteArray(overview).replace("\n", "\\n") + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        defaults().setString(ParvelMachineOverview::programKey, program.toStdString());
        setFileLogging(false);
        if (ParvelDebugWindowController* window = ParvelDebugWindowController::existing()) {
            window->clearText();
        }
        QApplication::clipboard()->setText(QStringLiteral("clipboard before"));
    }

    void TearDown() override {
        settle();
        ParvelBundleInformation::setMainForTesting(std::nullopt);
        defaults().removeKey(log.fileLoggingEnabledKey);
        defaults().removeKey(ParvelMachineOverview::programKey);
    }

    static ParvelUserDefaults& defaults() { return ParvelUserDefaults::standard(); }
    void setFileLogging(bool enabled) { defaults().setBool(log.fileLoggingEnabledKey, enabled); }

    // Runs the store's jobs and their main-thread answers until nothing is left (answers may queue jobs).
    void settle() {
        for (int round = 0; round < 4; ++round) {
            log.waitUntilBetaLogWritten();
            runMainThreadReplies();
        }
    }

    static std::string clipboardText() { return QApplication::clipboard()->text().toStdString(); }

    // The body of the one mailto: link opened.
    std::string mailtoBody() const {
        EXPECT_EQ(desktop.openedURLs.size(), 1u);
        if (desktop.openedURLs.empty()) {
            return {};
        }
        const QUrl& url = desktop.openedURLs[0];
        EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(url.path(), QString::fromUtf8(mailbox));
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                  QStringLiteral("Parvel Bug Report!"));
        return QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).toStdString();
    }

    ParvelBetaLog& log = ParvelBetaLog::shared();
    RecordingDesktopHandOffs desktop;
    QString folder;
};

} // namespace parvel::testing
