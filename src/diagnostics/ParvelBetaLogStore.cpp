#include "diagnostics/ParvelBetaLogStore.h"

#include "platform/ParvelMainThreadHandoff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace parvel {

namespace {

const QString folderSubpath = QStringLiteral("Halvern Software/Parvel/Beta Logs");

std::string quoted(const QString& path) {
    return "\u201C" + path.toStdString() + "\u201D";
}

ParvelBetaLogResult createFolder(const QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error) {
        return ParvelBetaLogError{ParvelBetaLogError::Kind::folderUnavailable,
                                  "The folder " + quoted(folder) +
                                      " could not be created: " + error.message() + "."};
    }
    // An existing file of that name is no folder, and create_directories does not always say so.
    if (!QFileInfo(folder).isDir()) {
        return ParvelBetaLogError{ParvelBetaLogError::Kind::folderUnavailable,
                                  "The folder " + quoted(folder) +
                                      " could not be created: a file of that name is in the way."};
    }
    return {};
}

ParvelBetaLogResult writeWhole(const QString& path, const std::string& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return ParvelBetaLogError{ParvelBetaLogError::Kind::fileUnwritable,
                                  "The file " + quoted(path) +
                                      " could not be created: " + file.errorString().toStdString() + "."};
    }
    const auto size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size || !file.commit()) {
        return ParvelBetaLogError{ParvelBetaLogError::Kind::fileUnwritable,
                                  "The file " + quoted(path) +
                                      " could not be written: " + file.errorString().toStdString() + "."};
    }
    return {};
}

} // namespace

QString ParvelBetaLogStore::betaLogFolderPath() {
    return betaLogFolderPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString ParvelBetaLogStore::betaLogFolderPath(const QString& dataDirectory) {
    const QString base = dataDirectory.isEmpty() ? QDir::tempPath() : dataDirectory;
    return QDir::cleanPath(base + u'/' + folderSubpath);
}

ParvelBetaLogStore::ParvelBetaLogStore(const QString& folder, const std::string& sessionMarkerName)
    : folderPath(QDir::cleanPath(folder)), logPath(this->folderPath + u'/' + QString::fromUtf8(logFileName)),
      sessionMarkerPath(this->folderPath + u'/' + QString::fromStdString(sessionMarkerName)) {}

ParvelBetaLogStore::~ParvelBetaLogStore() = default;

template <typename T, typename Work> void ParvelBetaLogStore::perform(Work work, Reply<T> reply) {
    submit<T>(std::function<T()>(std::move(work)), std::move(reply));
}

void ParvelBetaLogStore::ensureLogFileExists(std::string initialLogText,
                                             Reply<const ParvelBetaLogResult&> reply) {
    perform<ParvelBetaLogResult>(
        [this, header = std::move(initialLogText)] { return ensureLogFileExistsNow(header); },
        std::move(reply));
}

void ParvelBetaLogStore::appendLine(std::string line, Reply<const ParvelBetaLogResult&> reply) {
    perform<ParvelBetaLogResult>([this, line = std::move(line)] { return appendLineNow(line); },
                                 std::move(reply));
}

void ParvelBetaLogStore::append(std::string line, std::string initialLogText,
                                Reply<const ParvelBetaLogResult&> reply) {
    perform<ParvelBetaLogResult>(
        [this, line = std::move(line), header = std::move(initialLogText)]() -> ParvelBetaLogResult {
            if (auto ensured = ensureLogFileExistsNow(header); !ensured) {
                return ensured;
            }
            return appendLineNow(line);
        },
        std::move(reply));
}

void ParvelBetaLogStore::startSession(std::string initialLogText, std::string markerText,
                                      std::string startLine, Reply<ParvelBetaLogSessionStartResult> reply) {
    perform<ParvelBetaLogSessionStartResult>(
        [this, header = std::move(initialLogText), marker = std::move(markerText),
         line = std::move(startLine)] {
            ParvelBetaLogSessionStartResult result;
            result.previousSessionWasActive = QFileInfo::exists(sessionMarkerPath);
            ParvelBetaLogResult written = ensureLogFileExistsNow(header);
            if (written) {
                written = writeWhole(sessionMarkerPath, marker);
            }
            if (written) {
                written = appendLineNow(line);
            }
            if (!written) {
                result.errorMessage = written.error().description;
            }
            return result;
        },
        std::move(reply));
}

void ParvelBetaLogStore::completeLogText(bool fileLoggingEnabled, std::string fallback,
                                         Reply<std::string> reply) {
    perform<std::string>(
        [this, fileLoggingEnabled, fallback = std::move(fallback)] {
            return completeLogTextNow(fileLoggingEnabled, fallback);
        },
        std::move(reply));
}

void ParvelBetaLogStore::finishSession() {
    executor_.submit([this] { QFile::remove(sessionMarkerPath); });
}

void ParvelBetaLogStore::writeEmailReportAttachment(std::string body, std::string timestamp,
                                                    Reply<ParvelBetaLogAttachmentWriteResult> reply) {
    perform<ParvelBetaLogAttachmentWriteResult>(
        [this, body = std::move(body), timestamp = std::move(timestamp)] {
            return writeEmailReportAttachmentNow(body, timestamp);
        },
        std::move(reply));
}

void ParvelBetaLogStore::revealableLogPath(bool fileLoggingEnabled, Reply<std::optional<QString>> reply) {
    perform<std::optional<QString>>(
        [this, fileLoggingEnabled]() -> std::optional<QString> {
            if (fileLoggingEnabled && QFileInfo(logPath).isFile()) {
                return logPath;
            }
            return std::nullopt;
        },
        std::move(reply));
}

void ParvelBetaLogStore::machineInfoReport(std::string collectedAt, ParvelOverviewCommand command,
                                           Reply<std::string> reply) {
    perform<std::string>(
        [collectedAt = std::move(collectedAt), command = std::move(command)] {
            return machineInfoReportNow(collectedAt, command, ParvelMachineInformation::current());
        },
        std::move(reply));
}

std::string ParvelBetaLogStore::completeLogTextNow(bool fileLoggingEnabled,
                                                   const std::string& fallback) const {
    if (!fileLoggingEnabled) {
        return fallback;
    }
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return fallback;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return fallback;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return fallback;
    }
    return bytes.toStdString();
}

ParvelBetaLogAttachmentWriteResult
ParvelBetaLogStore::writeEmailReportAttachmentNow(const std::string& body,
                                                  const std::string& timestamp) const {
    if (const ParvelBetaLogResult folder = createFolder(folderPath); !folder) {
        return {std::nullopt, folder.error().description};
    }
    const QString path = folderPath + QStringLiteral("/Parvel-beta-report-") +
                         QString::fromStdString(timestamp) + QStringLiteral(".txt");
    if (const ParvelBetaLogResult written = writeWhole(path, body); !written) {
        return {std::nullopt, written.error().description};
    }
    return {path, std::nullopt};
}

std::string ParvelBetaLogStore::machineInfoReportNow(const std::string& collectedAt,
                                                     const ParvelOverviewCommand& command,
                                                     const ParvelMachineInformation& machine) {
    return "Machine Info:\nCollected: " + collectedAt + "\n\n" +
           ParvelMachineOverview::report(command, machine);
}

void ParvelBetaLogStore::submitJob(std::function<void()> job) {
    executor_.submit(std::move(job));
}

void ParvelBetaLogStore::replyOnMainThread(std::function<void()> call) {
    ParvelMainThreadHandoff::post(std::move(call));
}

void ParvelBetaLogStore::waitUntilIdle() {
    executor_.waitUntilIdle();
}

ParvelBetaLogResult ParvelBetaLogStore::ensureLogFileExistsNow(const std::string& initialLogText) const {
    if (auto created = createFolder(folderPath); !created) {
        return created;
    }
    if (QFileInfo::exists(logPath)) {
        return {};
    }
    return writeWhole(logPath, initialLogText);
}

ParvelBetaLogResult ParvelBetaLogStore::appendLineNow(const std::string& line) const {
    QFile file(logPath);
    // ExistingOnly: a log file deleted since the header was written is a failure, not a new headless file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly |
                   QIODevice::Unbuffered)) {
        return ParvelBetaLogError{ParvelBetaLogError::Kind::fileUnwritable,
                                  "The log file " + quoted(logPath) +
                                      " could not be opened: " + file.errorString().toStdString() + "."};
    }
    // Only this store writes the file, so its size now is where the line begins.
    const qint64 lineStart = file.size();
    const auto size = static_cast<qint64>(line.size());
    const qint64 written = file.write(line.data(), size);
    if (written != size) {
        const std::string reason = file.errorString().toStdString();
        // A full disk writes part of a line: cut it off, so that a line is whole or absent and the next
        // one does not continue it.
        if (file.size() > lineStart) {
            file.resize(lineStart);
        }
        return ParvelBetaLogError{ParvelBetaLogError::Kind::fileUnwritable,
                                  "The log file " + quoted(logPath) + " could not be written: " + reason +
                                      "."};
    }
    return {};
}

} // namespace parvel
