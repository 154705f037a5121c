#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <string_view>

namespace parvel {

class ParvelAlertPresenter;
class ParvelBetaLogStore;
class ParvelBundleInformation;

// The debugging window as the log sees it.
class ParvelDebugWindowSink {
public:
    virtual ~ParvelDebugWindowSink() = default;
    // Appends text to the window's text and scrolls to its end.
    virtual void append(const std::string& text) = 0;
};

// The process-wide diagnostics object (shared()), alive until the process exits; it owns the log store.
// Every call is made on the main thread, except postFromAnyThread; its signal is sent there.
class ParvelBetaLog : public QObject {
    Q_OBJECT
public:
    static ParvelBetaLog& shared();

    // Any thread (engine, SoundFont loader, store): runs call with the shared log on the main thread, after
    // every call posted before it. Dropped when no application object exists.
    //     ParvelBetaLog::postFromAnyThread([](ParvelBetaLog& log) { log.procedure("Loader.run", "Done"); });
    static void postFromAnyThread(std::function<void(ParvelBetaLog&)> call);

    // Evaluated anew at every read from the bundle information.
    static bool diagnosticsEnabled();
    static bool diagnosticsEnabled(const ParvelBundleInformation& information);

    void userAction(std::string_view message, std::string_view function);
    void function(std::string_view function, std::string_view detail = {});
    void procedure(std::string_view function, std::string_view detail = {});
    void error(std::string_view errorDescription, std::string_view function);

    // Internal operations shared with the session, e-mail and window code.
    void log(std::string_view message, std::string_view function);
    std::string formattedLine(std::string_view message, std::string_view function) const;
    static std::string timestamp();
    void debug(std::string_view note);

    std::string initialLogText() const;
    std::string applicationInfoReport() const;
    // The same texts for given information, with `timestamp` in the "Created:" and "Collected:" fields.
    static std::string initialLogText(const ParvelBundleInformation& information, std::string_view timestamp);
    static std::string applicationInfoReport(const ParvelBundleInformation& information,
                                             std::string_view timestamp);
    bool fileLoggingEnabled() const;

    // Sessions. startSession may ask the consent question (modal) and returns once it is answered; the
    // rest of its work finishes later, on the store and then back on the main thread. finishSession stops
    // any machine overview still running (none starts after it) and returns once the last line is
    // written and the session marker is gone.
    void startSession();
    void finishSession();
    void askForBetaLogPermissionIfNeeded();
    // Offers to e-mail a bug report after a session that did not end.
    void showPreviousCrashPrompt();
    // The process is hosting an automated test run: "XCTestConfigurationFilePath" is in the environment.
    static bool isHostingTestRun();

    // Where alerts are shown. Without one no question is asked: the consent stays unanswered and the
    // previous-crash prompt is skipped.
    void setAlertPresenter(ParvelAlertPresenter* presenter) { alertPresenter_ = presenter; }

    // The support mailbox of the bundle information ("ParvelSupportEmailAddress"), else empty.
    static std::string emailAddress();
    // The maker's name of the bundle information ("ParvelMakerName"), else "Halvern Software".
    static std::string makerName();
    static std::string makerName(const ParvelBundleInformation& information);
    // Local time as "yyyyMMdd-HHmmss", for file names.
    static std::string fileTimestamp();

    // The debugging window, once it exists. Not owned here.
    void setDebugWindowSink(ParvelDebugWindowSink* sink) { debugWindow_ = sink; }
    ParvelDebugWindowSink* debugWindowSink() const { return debugWindow_; }

    ParvelBetaLogStore& betaLogStore();
    // Blocks until the log file holds every line logged so far (the application waits here before it quits).
    void waitUntilBetaLogWritten();
    // Tests: carries out the current store's jobs, then points the store at `folder` (UTF-8).
    void useBetaLogFolderForTesting(const std::string& folder);

    const std::string emailSubject = "Parvel Bug Report!";
    const std::string consentAskedKey = "ParvelBetaLogConsentAsked";
    const std::string fileLoggingEnabledKey = "ParvelBetaLogFileEnabled";
    const std::string sessionMarkerName = "Parvel-session-active.marker";
    static constexpr int mailtoBodyLimit = 6000;
    static constexpr int directMailBodyLimit = 3500;

signals:
    // "Email Report" was chosen in the previous-crash prompt (the complete bug report e-mail), before
    // showPreviousCrashPrompt returns.
    void emailReportChosen();

private:
    ParvelBetaLog() = default;
    ParvelDebugWindowSink* debugWindow_ = nullptr;
    ParvelBetaLogStore* store_ = nullptr;
    ParvelAlertPresenter* alertPresenter_ = nullptr;
};

} // namespace parvel
