#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace parvel {

class ParvelBetaLogStore;
class ParvelBundleInformation;

// The debugging window as the log sees it.
class ParvelDebugWindowSink {
public:
    virtual ~ParvelDebugWindowSink() = default;
    // Appends text to the window's text and scrolls to its end.
    virtual void append(const std::string& text) = 0;
};

// The process-wide diagnostics object. Every call is made on the main thread, except postFromAnyThread.
class ParvelBetaLog {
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

    // The support mailbox of the bundle information ("ParvelSupportEmailAddress"), else empty.
    static std::string emailAddress();
    // The short machine information of bug reports, with collectedAt in its "Collected:" line.
    static std::string compactMacintoshInfoReport(std::string_view collectedAt);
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

private:
    ParvelBetaLog() = default;
    ParvelDebugWindowSink* debugWindow_ = nullptr;
    ParvelBetaLogStore* store_ = nullptr;
};

} // namespace parvel
