#include "diagnostics/ParvelBetaLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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

template <typename T> void replyOnMainThread(const ParvelBetaLogStore::Reply<T>& reply, T answer) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!reply || !application) {
        return;
    }
    QMetaObject::invokeMethod(
        application, [reply, answer = std::move(answer)] { reply(answer); }, Qt::QueuedConnection);
}

} // namespace

QString ParvelBetaLogStore::betaLogFolderURL() {
    return betaLogFolderURL(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString ParvelBetaLogStore::betaLogFolderURL(const QString& dataDirectory) {
    const QString base = dataDirectory.isEmpty() ? QDir::tempPath() : dataDirectory;
    return QDir::cleanPath(base + u'/' + folderSubpath);
}

ParvelBetaLogStore::ParvelBetaLogStore(const QString& folder, const std::string& sessionMarkerName)
    : folderURL(QDir::cleanPath(folder)), logURL(this->folderURL + u'/' + QString::fromUtf8(logFileName)),
      sessionMarkerURL(this->folderURL + u'/' + QString::fromStdString(sessionMarkerName)) {}

ParvelBetaLogStore::~ParvelBetaLogStore() = default;

template <typename T, typename Work> void ParvelBetaLogStore::perform(Work work, Reply<T> reply) {
    executor_.submit(
        [work = std::move(work), reply = std::move(reply)] { replyOnMainThread(reply, work()); });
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

void ParvelBetaLogStore::waitUntilIdle() {
    executor_.waitUntilIdle();
}

ParvelBetaLogResult ParvelBetaLogStore::ensureLogFileExistsNow(const std::string& initialLogText) const {
    if (auto created = createFolder(folderURL); !created) {
        return created;
    }
    if (QFileInfo::exists(logURL)) {
        return {};
    }
    return writeWhole(logURL, initialLogText);
}

ParvelBetaLogResult ParvelBetaLogStore::appendLineNow(const std::string& line) const {
    QFile file(logURL);
    // ExistingOnly: a log file deleted since the header was written is a failure, not a new headless file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly |
                   QIODevice::Unbuffered)) {
        return ParvelBetaLogError{ParvelBetaLogError::Kind::fileUnwritable,
                                  "The log file " + quoted(logURL) +
                                      " could not be opened: " + file.errorString().toStdString() + "."};
    }
    const auto size = static_cast<qint64>(line.size());
    if (file.write(line.data(), size) != size) {
        return ParvelBetaLogError{ParvelBetaLogError::Kind::fileUnwritable,
                                  "The log file " + quoted(logURL) +
                                      " could not be written: " + file.errorString().toStdString() + "."};
    }
    return {};
}

} // namespace parvel
