#pragma once

#include "base/Expected.h"
#include "diagnostics/ParvelSerialExecutor.h"
#include "platform/ParvelMachineOverview.h"

#include <QString>

#include <functional>
#include <string>

namespace parvel {

// Why the log folder or file could not be written, with a user-readable description.
struct ParvelBetaLogError {
    enum class Kind { folderUnavailable, fileUnwritable };
    Kind kind = Kind::fileUnwritable;
    std::string description;
};

using ParvelBetaLogResult = Expected<void, ParvelBetaLogError>;

struct ParvelBetaLogSessionStartResult {
    // The session marker existed before this start: the previous session did not end normally.
    bool previousSessionWasActive = false;
    // Why the file setup failed.
    std::optional<std::string> errorMessage;
};

// The answer of an attachment write: exactly one of the two is present.
struct ParvelBetaLogAttachmentWriteResult {
    std::optional<QString> path; // the written file
    std::optional<std::string> errorMessage;
};

// The beta log folder and its files. The process's store is the log's (ParvelBetaLog::betaLogStore());
// it is called from the main thread or from its own jobs. Every operation runs on the store's own serial
// executor, one at a time in submission order, never on the calling thread; a reply, when given,
// receives the answer on the main thread (it is dropped when no application object exists).
class ParvelBetaLogStore {
public:
    // The continuation of one request, run once with its answer: not a notification others listen to.
    template <typename T> using Reply = std::function<void(T)>;

    static constexpr const char* logFileName = "Parvel-beta-log.txt";

    // The user's data directory (or, when there is none, the temporary directory) plus
    // "Halvern Software/Parvel/Beta Logs".
    static QString betaLogFolderPath();
    static QString betaLogFolderPath(const QString& dataDirectory);

    ParvelBetaLogStore(const QString& folderPath, const std::string& sessionMarkerName);
    // Carries out the jobs already queued.
    ~ParvelBetaLogStore();
    ParvelBetaLogStore(const ParvelBetaLogStore&) = delete;
    ParvelBetaLogStore& operator=(const ParvelBetaLogStore&) = delete;

    const QString folderPath;
    const QString logPath;
    const QString sessionMarkerPath;

    // Creates the folder with its parents, then writes the header, whole and atomically, when no log file
    // exists.
    void ensureLogFileExists(std::string initialLogText, Reply<const ParvelBetaLogResult&> reply = {});
    // Appends the line's bytes unchanged to the existing log file; a missing file is a failure.
    void appendLine(std::string line, Reply<const ParvelBetaLogResult&> reply = {});
    // ensureLogFileExists, then appendLine; the answer is the first failure.
    void append(std::string line, std::string initialLogText, Reply<const ParvelBetaLogResult&> reply = {});

    // Notes whether the marker exists, then ensures the log file, writes the marker whole and atomically,
    // and appends the start line; the first failure skips the rest.
    void startSession(std::string initialLogText, std::string markerText, std::string startLine,
                      Reply<ParvelBetaLogSessionStartResult> reply = {});
    // Removes the marker; a missing file or a failed removal is ignored.
    void finishSession();

    // The whole log file when fileLoggingEnabled and it can be read as UTF-8, else the fallback.
    void completeLogText(bool fileLoggingEnabled, std::string fallback, Reply<std::string> reply);
    // Writes "Parvel-beta-report-" + timestamp + ".txt" into the folder, whole and atomically.
    void writeEmailReportAttachment(std::string body, std::string timestamp,
                                    Reply<ParvelBetaLogAttachmentWriteResult> reply);
    // The log file's path when fileLoggingEnabled and the file exists.
    void revealableLogPath(bool fileLoggingEnabled, Reply<std::optional<QString>> reply);
    // "Machine Info:\nCollected: " + collectedAt + "\n\n" + the overview program's report, which holds
    // up the jobs behind it while it runs.
    void machineInfoReport(std::string collectedAt, ParvelOverviewCommand command, Reply<std::string> reply);

    // Runs work on the store's executor, after the jobs already submitted. The *Now operations below do
    // their work on the calling thread and are meant for such jobs.
    template <typename T> void submit(std::function<T()> work, Reply<T> reply) {
        submitJob([work = std::move(work), reply = std::move(reply)] {
            T answer = work();
            if (reply) {
                replyOnMainThread([reply, answer = std::move(answer)] { reply(answer); });
            }
        });
    }
    std::string completeLogTextNow(bool fileLoggingEnabled, const std::string& fallback) const;
    ParvelBetaLogAttachmentWriteResult writeEmailReportAttachmentNow(const std::string& body,
                                                                     const std::string& timestamp) const;
    static std::string machineInfoReportNow(const std::string& collectedAt,
                                            const ParvelOverviewCommand& command,
                                            const ParvelMachineInformation& machine);

    // Blocks until every operation submitted before the call has been carried out (its reply is queued to
    // the main thread by then, not yet run).
    void waitUntilIdle();

private:
    template <typename T, typename Work> void perform(Work work, Reply<T> reply);
    void submitJob(std::function<void()> job);
    // Dropped when no application object exists.
    static void replyOnMainThread(std::function<void()> call);

    [[nodiscard]] ParvelBetaLogResult ensureLogFileExistsNow(const std::string& initialLogText) const;
    [[nodiscard]] ParvelBetaLogResult appendLineNow(const std::string& line) const;

    ParvelSerialExecutor executor_;
};

} // namespace parvel
