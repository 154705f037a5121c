#include "diagnostics/ParvelBetaLogStore.h"

#include "support/SandboxTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <vector>

namespace parvel {
namespace {

using testing::freshSandboxPath;
using testing::readFile;
using testing::runMainThreadReplies;
using testing::writeFile;

const std::string marker = "Parvel-session-active.marker";

struct Answer {
    ParvelBetaLogResult result;
    bool onMainThread = false;
};

// Runs one operation to its end and hands back the answer the main thread received.
template <typename Operation> std::vector<Answer> carryOut(ParvelBetaLogStore& store, Operation operation) {
    std::vector<Answer> answers;
    operation([&answers](const ParvelBetaLogResult& result) {
        answers.push_back({result, QThread::currentThread() == QCoreApplication::instance()->thread()});
    });
    store.waitUntilIdle();
    runMainThreadReplies();
    return answers;
}

TEST(ParvelBetaLogStore, FolderIsTheDataDirectoryOrElseTheTemporaryDirectoryPlusTheThreeLevelPath) {
    EXPECT_EQ(ParvelBetaLogStore::betaLogFolderPath(QStringLiteral("/home/ada/.local/share")),
              QStringLiteral("/home/ada/.local/share/Halvern Software/Parvel/Beta Logs"));
    EXPECT_EQ(ParvelBetaLogStore::betaLogFolderPath(QString()),
              QDir::cleanPath(QDir::tempPath() + QStringLiteral("/Halvern Software/Parvel/Beta Logs")));
    EXPECT_EQ(ParvelBetaLogStore::betaLogFolderPath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Halvern Software/Parvel/Beta Logs"));

    const ParvelBetaLogStore store(QStringLiteral("/srv/logs/"), marker);
    EXPECT_EQ(store.folderPath, QStringLiteral("/srv/logs"));
    EXPECT_EQ(store.logPath, QStringLiteral("/srv/logs/Parvel-beta-log.txt"));
    EXPECT_EQ(store.sessionMarkerPath, QStringLiteral("/srv/logs/Parvel-session-active.marker"));
}

TEST(ParvelBetaLogStore, EnsureCreatesTheFoldersAndWritesTheHeaderOnlyIntoANewFile) {
    const QString folder = freshSandboxPath(QStringLiteral("a")) + QStringLiteral("/b/Beta Logs");
    ParvelBetaLogStore store(folder, marker);

    auto answers = carryOut(store, [&](auto reply) { store.ensureLogFileExists("Header \u00E9\n", reply); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].result.hasValue());
    EXPECT_TRUE(answers[0].onMainThread);
    EXPECT_EQ(readFile(store.logPath), "Header \u00E9\n");
    // The whole-file write leaves no temporary file behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Parvel-beta-log.txt")});

    writeFile(store.logPath, "kept as it is");
    answers = carryOut(store, [&](auto reply) { store.ensureLogFileExists("Another header\n", reply); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].result.hasValue());
    EXPECT_EQ(readFile(store.logPath), "kept as it is");
}

TEST(ParvelBetaLogStore, AppendLineAddsTheBytesUnchangedAndNeedsAnExistingFile) {
    ParvelBetaLogStore store(freshSandboxPath(QStringLiteral("logs")), marker);
    QDir().mkpath(store.folderPath);

    auto answers = carryOut(store, [&](auto reply) { store.appendLine("orphan\n", reply); });
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0].result.hasValue());
    EXPECT_NE(answers[0].result.error().description.find("Parvel-beta-log.txt"), std::string::npos)
        << answers[0].result.error().description;
    EXPECT_FALSE(QFileInfo::exists(store.logPath));

    writeFile(store.logPath, "H\n");
    store.appendLine("one \u266A\n");
    store.appendLine("two without line feed");
    answers = carryOut(store, [&](auto reply) { store.appendLine("|three\n", reply); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].result.hasValue());
    EXPECT_EQ(readFile(store.logPath), "H\none \u266A\ntwo without line feed|three\n");
}

// A full disk, as the file-size limit makes one: a line that does not fit whole is not left half written,
// so the next line starts a line of its own.
TEST(ParvelBetaLogStore, ALineThatDoesNotFitIsCutBackWhole) {
    ParvelBetaLogStore store(freshSandboxPath(QStringLiteral("logs")), marker);
    QDir().mkpath(store.folderPath);
    writeFile(store.logPath, "H\n");
    store.appendLine("first line\n");
    store.waitUntilIdle();
    ASSERT_EQ(readFile(store.logPath), "H\nfirst line\n");

    // Beyond the limit a write fails with EFBIG instead of raising SIGXFSZ; the part before it is written.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto answers = carryOut(store, [&](auto reply) { store.appendLine("second line\n", reply); });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_EQ(answers.size(), 1u);
    ASSERT_FALSE(answers[0].result.hasValue());
    EXPECT_NE(answers[0].result.error().description.find("could not be written"), std::string::npos)
        << answers[0].result.error().description;
    EXPECT_EQ(readFile(store.logPath), "H\nfirst line\n");

    store.appendLine("third\n");
    store.waitUntilIdle();
    EXPECT_EQ(readFile(store.logPath), "H\nfirst line\nthird\n");
}

TEST(ParvelBetaLogStore, AppendAnswersTheFirstFailureAsItsDescription) {
    struct Case {
        const char* name;
        // Puts an obstacle below `base` and answers the store's folder.
        QString (*prepare)(const QString& base);
        const char* descriptionMentions;
    };
    const Case cases[] = {
        {"a file where the folder belongs",
         [](const QString& base) {
             writeFile(base + QStringLiteral("/Beta Logs"), "not a folder");
             return base + QStringLiteral("/Beta Logs");
         },
         "could not be created"},
        {"a file where a parent folder belongs",
         [](const QString& base) {
             writeFile(base + QStringLiteral("/Parvel"), "not a folder");
             return base + QStringLiteral("/Parvel/Beta Logs");
         },
         "could not be created"},
        {"a folder where the log file belongs",
         [](const QString& base) {
             QDir().mkpath(base + QStringLiteral("/Beta Logs/Parvel-beta-log.txt"));
             return base + QStringLiteral("/Beta Logs");
         },
         "could not be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = freshSandboxPath(QStringLiteral("blocked"));
        ASSERT_TRUE(QDir().mkpath(base));
        ParvelBetaLogStore store(c.prepare(base), marker);

        const auto answers = carryOut(store, [&](auto reply) { store.append("line\n", "Header\n", reply); });
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_FALSE(answers[0].result.hasValue());
        EXPECT_NE(answers[0].result.error().description.find(c.descriptionMentions), std::string::npos)
            << answers[0].result.error().description;
        EXPECT_TRUE(answers[0].onMainThread);
    }
}

TEST(ParvelBetaLogStore, AppendWritesTheHeaderIntoAMissingFileThenTheLine) {
    ParvelBetaLogStore store(freshSandboxPath(QStringLiteral("logs")), marker);
    store.append("first\n", "Header 1\n");
    store.append("second\n", "Header 2\n");
    store.waitUntilIdle();
    EXPECT_EQ(readFile(store.logPath), "Header 1\nfirst\nsecond\n");

    QDir(store.folderPath).removeRecursively();
    const auto answers = carryOut(store, [&](auto reply) { store.append("third\n", "Header 3\n", reply); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].result.hasValue());
    EXPECT_EQ(readFile(store.logPath), "Header 3\nthird\n");
}

TEST(ParvelBetaLogStore, DestroyingTheStoreFinishesItsQueuedWrites) {
    const QString folder = freshSandboxPath(QStringLiteral("logs"));
    std::string expected = "H\n";
    {
        ParvelBetaLogStore store(folder, marker);
        for (int i = 0; i < 100; ++i) {
            const std::string line = "line " + std::to_string(i) + "\n";
            store.append(line, "H\n");
            expected += line;
        }
    }
    EXPECT_EQ(readFile(folder + QStringLiteral("/Parvel-beta-log.txt")), expected);
}

// Runs one store operation and answers what its reply received on the main thread.
template <typename T, typename Operation> T answerOf(ParvelBetaLogStore& store, Operation operation) {
    std::optional<T> answer;
    operation([&answer](T value) { answer = std::move(value); });
    store.waitUntilIdle();
    runMainThreadReplies();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(T{});
}

TEST(ParvelBetaLogStore, CompleteLogTextIsTheFileWhenLoggingIsOnAndReadable) {
    const QString folder = freshSandboxPath(QStringLiteral("complete"));
    ParvelBetaLogStore store(folder, marker);
    const auto complete = [&store](bool enabled) {
        return answerOf<std::string>(store,
                                     [&](auto reply) { store.completeLogText(enabled, "window", reply); });
    };
    EXPECT_EQ(complete(true), "window") << "no file yet";
    QDir().mkpath(folder);
    writeFile(store.logPath, "Parvel betaLOG\n[x] line | A.b\n");
    EXPECT_EQ(complete(true), "Parvel betaLOG\n[x] line | A.b\n");
    EXPECT_EQ(complete(false), "window");
    writeFile(store.logPath, "caf\xe9\n");
    EXPECT_EQ(complete(true), "window") << "not UTF-8";
}

TEST(ParvelBetaLogStore, AttachmentIsWrittenWholeOrNamesItsFailure) {
    const QString folder = freshSandboxPath(QStringLiteral("attach")) + QStringLiteral("/Beta Logs");
    ParvelBetaLogStore store(folder, marker);
    const std::string body = "TYPE YOUR NOTES HERE:\n\u00e9\U0001F3B9 report";
    const auto written = answerOf<ParvelBetaLogAttachmentWriteResult>(
        store, [&](auto reply) { store.writeEmailReportAttachment(body, "20250105-150405", reply); });
    ASSERT_TRUE(written.path);
    EXPECT_FALSE(written.errorMessage);
    EXPECT_EQ(*written.path, folder + QStringLiteral("/Parvel-beta-report-20250105-150405.txt"));
    EXPECT_EQ(readFile(*written.path), body);

    // A file where the folder should be.
    const QString blocked = freshSandboxPath(QStringLiteral("blocked"));
    writeFile(blocked, "not a folder");
    ParvelBetaLogStore blockedStore(blocked + QStringLiteral("/Beta Logs"), marker);
    const auto failed = answerOf<ParvelBetaLogAttachmentWriteResult>(blockedStore, [&](auto reply) {
        blockedStore.writeEmailReportAttachment(body, "20250105-150405", reply);
    });
    EXPECT_FALSE(failed.path);
    ASSERT_TRUE(failed.errorMessage);
    EXPECT_NE(failed.errorMessage->find("could not be created"), std::string::npos) << *failed.errorMessage;
}

TEST(ParvelBetaLogStore, RevealableLogURLOnlyWithLoggingOnAndAFile) {
    const QString folder = freshSandboxPath(QStringLiteral("reveal"));
    ParvelBetaLogStore store(folder, marker);
    const auto revealable = [&store](bool enabled) {
        return answerOf<std::optional<QString>>(store,
                                                [&](auto reply) { store.revealableLogPath(enabled, reply); });
    };
    EXPECT_FALSE(revealable(true));
    QDir().mkpath(folder);
    writeFile(store.logPath, "log");
    EXPECT_EQ(revealable(true), std::optional<QString>(store.logPath));
    EXPECT_FALSE(revealable(false));
}

TEST(ParvelBetaLogStore, MachineReportHasItsHeadingThenTheProgramsText) {
    ParvelBetaLogStore store(freshSandboxPath(QStringLiteral("machine")), marker);
    ParvelOverviewCommand command;
    command.program = QStringLiteral("/bin/echo");
    command.arguments = {QStringLiteral("Hardware:")};
    EXPECT_EQ(
        answerOf<std::string>(store, [&](auto reply) { store.machineInfoReport("now", command, reply); }),
        "Machine Info:\nCollected: now\n\nHardware:\n");
}

} // namespace
} // namespace parvel
