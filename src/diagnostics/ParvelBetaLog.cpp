#include "diagnostics/ParvelBetaLog.h"

#include "diagnostics/ParvelBetaLogStore.h"
#include "diagnostics/ParvelMediumDateTime.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelMainThreadHandoff.h"
#include "platform/ParvelUserDefaults.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <variant>

namespace parvel {

namespace {

std::string textOr(const ParvelBundleInformation& information, std::string_view key, std::string fallback) {
    auto text = information.string(key);
    return text ? std::move(*text) : std::move(fallback);
}

} // namespace

ParvelBetaLog& ParvelBetaLog::shared() {
    static ParvelBetaLog log;
    return log;
}

void ParvelBetaLog::postFromAnyThread(std::function<void(ParvelBetaLog&)> call) {
    if (!call) {
        return;
    }
    ParvelMainThreadHandoff::post([call = std::move(call)] { call(shared()); });
}

bool ParvelBetaLog::diagnosticsEnabled() {
    return diagnosticsEnabled(ParvelBundleInformation::main());
}

bool ParvelBetaLog::diagnosticsEnabled(const ParvelBundleInformation& information) {
    const auto identifier = information.bundleIdentifier();
    if (identifier && identifier->ends_with(".beta")) {
        return true;
    }
    const ParvelBundleValue* value = information.value("ParvelDiagnosticsEnabled");
    if (!value) {
        return false;
    }
    if (const auto* text = std::get_if<std::string>(value)) {
        const QString lowered = QString::fromStdString(*text).toLower();
        return lowered == u"yes" || lowered == u"true" || lowered == u"1";
    }
    if (const auto* flag = std::get_if<bool>(value)) {
        return *flag;
    }
    return false;
}

void ParvelBetaLog::userAction(std::string_view message, std::string_view function) {
    if (!diagnosticsEnabled()) {
        return;
    }
    log("User Action: " + std::string(message), function);
}

void ParvelBetaLog::function(std::string_view function, std::string_view detail) {
    if (!diagnosticsEnabled()) {
        return;
    }
    log(detail.empty() ? std::string_view("Function Entered") : detail, function);
}

void ParvelBetaLog::procedure(std::string_view function, std::string_view detail) {
    if (!diagnosticsEnabled()) {
        return;
    }
    log(detail.empty() ? std::string_view("Procedure Ran") : detail, function);
}

void ParvelBetaLog::error(std::string_view errorDescription, std::string_view function) {
    if (!diagnosticsEnabled()) {
        return;
    }
    log("Error: " + std::string(errorDescription), function);
}

void ParvelBetaLog::log(std::string_view message, std::string_view function) {
    std::string line = formattedLine(message, function);
    if (debugWindow_) {
        debugWindow_->append(line);
    }
    if (!fileLoggingEnabled()) {
        return;
    }
    betaLogStore().append(std::move(line), initialLogText(), [this](const ParvelBetaLogResult& written) {
        if (!written) {
            debug("betaLOG write failed: " + written.error().description);
        }
    });
}

std::string ParvelBetaLog::formattedLine(std::string_view message, std::string_view function) const {
    std::string line;
    const std::string stamp = timestamp();
    line.reserve(stamp.size() + message.size() + function.size() + 6);
    line.append("[").append(stamp).append("] ").append(message).append(" | ").append(function).append("\n");
    return line;
}

std::string ParvelBetaLog::timestamp() {
    return ParvelMediumDateTime::text(QDateTime::currentDateTime(), QLocale());
}

void ParvelBetaLog::debug(std::string_view note) {
    if (!debugWindow_) {
        return;
    }
    std::string line = "[";
    line += timestamp();
    line += "] ";
    line += note;
    line += '\n';
    debugWindow_->append(line);
}

std::string ParvelBetaLog::initialLogText() const {
    // One reading of the clock serves both "Created:" and "Collected:".
    return initialLogText(ParvelBundleInformation::main(), timestamp());
}

std::string ParvelBetaLog::applicationInfoReport() const {
    return applicationInfoReport(ParvelBundleInformation::main(), timestamp());
}

std::string ParvelBetaLog::initialLogText(const ParvelBundleInformation& information,
                                          std::string_view timestamp) {
    return "Parvel betaLOG\nCreated: " + std::string(timestamp) + "\nPurpose: crash and freeze reports for " +
           makerName(information) + " beta testing.\n\n" + applicationInfoReport(information, timestamp) +
           "\n";
}

std::string ParvelBetaLog::applicationInfoReport(const ParvelBundleInformation& information,
                                                 std::string_view timestamp) {
    return "Parvel App Info:\nApp Name: " + information.displayName() +
           "\nVersion: " + textOr(information, "CFBundleShortVersionString", "Unknown") +
           "\nBuild: " + textOr(information, "CFBundleVersion", "Unknown") +
           "\nBundle Identifier: " + information.bundleIdentifier().value_or("Unknown") +
           "\nDiagnostics Enabled: " + (diagnosticsEnabled(information) ? "YES" : "NO") +
           "\nCollected: " + std::string(timestamp);
}

bool ParvelBetaLog::fileLoggingEnabled() const {
    return ParvelUserDefaults::standard().boolForKey(fileLoggingEnabledKey);
}

std::string ParvelBetaLog::emailAddress() {
    return ParvelBundleInformation::main().string("ParvelSupportEmailAddress").value_or("");
}

std::string ParvelBetaLog::makerName() {
    return makerName(ParvelBundleInformation::main());
}

std::string ParvelBetaLog::makerName(const ParvelBundleInformation& information) {
    return textOr(information, "ParvelMakerName", "Halvern Software");
}

std::string ParvelBetaLog::fileTimestamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

ParvelBetaLogStore& ParvelBetaLog::betaLogStore() {
    if (!store_) {
        store_ = new ParvelBetaLogStore(ParvelBetaLogStore::betaLogFolderPath(), sessionMarkerName);
    }
    return *store_;
}

void ParvelBetaLog::waitUntilBetaLogWritten() {
    if (store_) {
        store_->waitUntilIdle();
    }
}

void ParvelBetaLog::useBetaLogFolderForTesting(const std::string& folder) {
    // The old store's jobs reply to this object, never to the store, so it can go once they have run.
    delete store_;
    store_ = new ParvelBetaLogStore(QString::fromStdString(folder), sessionMarkerName);
}

} // namespace parvel
