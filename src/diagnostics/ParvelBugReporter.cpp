#include "diagnostics/ParvelBugReporter.h"

#include "diagnostics/ParvelBetaLog.h"
#include "diagnostics/ParvelBetaLogStore.h"
#include "diagnostics/ParvelBugReportText.h"
#include "diagnostics/ParvelDebugWindowController.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelDesktopHandOffs.h"
#include "platform/ParvelEmailComposer.h"
#include "platform/ParvelFileRevealer.h"
#include "platform/ParvelMachineInformation.h"
#include "platform/ParvelUserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <utility>

namespace parvel::ParvelBugReporter {

namespace {

QString soundFontInUse;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void emailCompleteBugReport() {
    ParvelBetaLog& log = ParvelBetaLog::shared();
    ParvelDebugWindowController* window = ParvelDebugWindowController::existing();
    std::string windowText = window ? window->currentText() : std::string();
    const bool fileLogging = log.fileLoggingEnabled();
    std::string appInfo = log.applicationInfoReport();
    std::string collectedAt = ParvelBetaLog::timestamp();
    ParvelOverviewCommand command = overviewCommand();

    ParvelBetaLogStore& store = log.betaLogStore();
    store.submit<std::string>(
        [&store, fileLogging, windowText = std::move(windowText), appInfo = std::move(appInfo),
         collectedAt = std::move(collectedAt), command = std::move(command)] {
            const std::string report = store.completeLogTextNow(fileLogging, windowText);
            const std::string machine = ParvelBetaLogStore::machineInfoReportNow(
                collectedAt, command, ParvelMachineInformation::current());
            return ParvelBugReportText::emailBody(report, appInfo, machine);
        },
        [](const std::string& body) { emailBugReport(body); });
}

void emailBugReport(const std::string& body) {
    if (ParvelBugReportText::characterCount(body) <= ParvelBetaLog::mailtoBodyLimit) {
        composeEmail(body, std::nullopt);
        return;
    }
    putOnClipboard(body);
    std::string shortBody = ParvelBugReportText::tailEmailBodyForOversizedReport(
        body, "Parvel", ParvelBetaLog::directMailBodyLimit);
    ParvelBetaLog::shared().betaLogStore().writeEmailReportAttachment(
        body, ParvelBetaLog::fileTimestamp(),
        [shortBody = std::move(shortBody)](const ParvelBetaLogAttachmentWriteResult& result) {
            if (result.errorMessage) {
                ParvelBetaLog::shared().debug("betaLOG email attachment write failed: " +
                                              *result.errorMessage);
            }
            composeEmail(shortBody, result.path);
        });
}

void emailDebugWindowText(const std::string& windowText) {
    if (!ParvelBetaLog::diagnosticsEnabled()) {
        return;
    }
    ParvelBetaLog& log = ParvelBetaLog::shared();
    // Logged after the text was taken, so the click is not part of the report.
    log.log("User Clicked Email Debugging Window Text", "ParvelBetaLog.emailDebugWindowText");
    std::string report = ParvelBugReportText::normalizedDebugReportText(windowText);
    std::string appInfo = log.applicationInfoReport();
    std::string collectedAt = ParvelBetaLog::timestamp();
    ParvelOverviewCommand command = overviewCommand();

    using Bodies = std::pair<std::string, std::string>; // the full body, the link's body
    log.betaLogStore().submit<Bodies>(
        [report = std::move(report), appInfo = std::move(appInfo), collectedAt = std::move(collectedAt),
         command = std::move(command)] {
            // Read once, off the main thread: the short overview of the link and the overview program's
            // fallback.
            const ParvelMachineInformation machine = ParvelMachineInformation::current();
            const std::string overview =
                ParvelBetaLogStore::machineInfoReportNow(collectedAt, command, machine);
            std::string full = ParvelBugReportText::emailBody(report, appInfo, overview);
            std::string link = ParvelBugReportText::directDebugEmailBody(report, full, appInfo,
                                                                         machine.compactReport(collectedAt),
                                                                         ParvelBetaLog::directMailBodyLimit);
            return Bodies(std::move(full), std::move(link));
        },
        [](const Bodies& bodies) {
            putOnClipboard(bodies.first);
            openMailtoEmail(bodies.second);
        });
}

void composeEmail(const std::string& body, const std::optional<QString>& attachment) {
    const ParvelEmailDraft draft{q(ParvelBetaLog::emailAddress()), q(ParvelBetaLog::shared().emailSubject),
                                 q(body), attachment};
    if (!ParvelEmailComposer::compose(ParvelDesktopHandOffs::current(), draft)) {
        openMailtoEmail(body);
    }
}

void openMailtoEmail(const std::string& body) {
    ParvelEmailComposer::openMailto(ParvelDesktopHandOffs::current(), q(ParvelBetaLog::emailAddress()),
                                    q(ParvelBetaLog::shared().emailSubject), q(body));
}

void revealBetaLogFile() {
    if (!ParvelBetaLog::diagnosticsEnabled()) {
        return;
    }
    ParvelBetaLog& log = ParvelBetaLog::shared();
    log.log("User Clicked Reveal Beta Log File", "ParvelBetaLog.revealBetaLogFile");
    log.betaLogStore().revealableLogPath(log.fileLoggingEnabled(), [](const std::optional<QString>& path) {
        ParvelFileRevealer::reveal(ParvelDesktopHandOffs::current(), path);
    });
}

void putOnClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(q(text));
    clipboard->setMimeData(data);
}

ParvelOverviewCommand overviewCommand() {
    ParvelOverviewCommand command;
    const std::optional<std::string> chosen =
        ParvelUserDefaults::standard().stringForKey(ParvelMachineOverview::programKey);
    command.program = chosen && !chosen->empty() ? q(*chosen) : ParvelMachineOverview::defaultProgram();
    command.soundFontInUse = soundFontInUse;
    return command;
}

void setSoundFontInUse(const QString& path) {
    soundFontInUse = path;
}

} // namespace parvel::ParvelBugReporter
