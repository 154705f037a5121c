#pragma once

#include "base/Expected.h"
#include "diagnostics/ParvelSerialExecutor.h"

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

// The beta log folder and its files. Every operation runs on the store's own serial executor, one at a
// time in submission order, never on the calling thread; a reply, when given, receives the answer on the
// main thread (it is dropped when no application object exists).
class ParvelBetaLogStore {
public:
    template <typename T> using Reply = std::function<void(T)>;

    static constexpr const char* logFileName = "Parvel-beta-log.txt";

    // The user's data directory (or, when there is none, the temporary directory) plus
    // "Halvern Software/Parvel/Beta Logs".
    static QString betaLogFolderURL();
    static QString betaLogFolderURL(const QString& dataDirectory);

    ParvelBetaLogStore(const QString& folderURL, const std::string& sessionMarkerName);
    // Carries out the jobs already queued.
    ~ParvelBetaLogStore();
    ParvelBetaLogStore(const ParvelBetaLogStore&) = delete;
    ParvelBetaLogStore& operator=(const ParvelBetaLogStore&) = delete;

    const QString folderURL;
    const QString logURL;
    const QString sessionMarkerURL;

    // Creates the folder with its parents, then writes the header, whole and atomically, when no log file
    // exists.
    void ensureLogFileExists(std::string initialLogText, Reply<const ParvelBetaLogResult&> reply = {});
    // Appends the line's bytes unchanged to the existing log file; a missing file is a failure.
    void appendLine(std::string line, Reply<const ParvelBetaLogResult&> reply = {});
    // ensureLogFileExists, then appendLine; the answer is the first failure.
    void append(std::string line, std::string initialLogText, Reply<const ParvelBetaLogResult&> reply = {});

    // Blocks until every operation submitted before the call has been carried out (its reply is queued to
    // the main thread by then, not yet run).
    void waitUntilIdle();

private:
    template <typename T, typename Work> void perform(Work work, Reply<T> reply);

    [[nodiscard]] ParvelBetaLogResult ensureLogFileExistsNow(const std::string& initialLogText) const;
    [[nodiscard]] ParvelBetaLogResult appendLineNow(const std::string& line) const;

    ParvelSerialExecutor executor_;
};

} // namespace parvel
