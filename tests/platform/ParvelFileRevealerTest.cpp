#include "platform/ParvelFileRevealer.h"

#include "support/RecordingDesktopHandOffs.h"

#include <gtest/gtest.h>

namespace parvel {
namespace {

using testing::RecordingDesktopHandOffs;

TEST(ParvelFileRevealer, ShowsTheFileThenFallsBackToItsFolderThenBeeps) {
    const QString file = QStringLiteral("/tmp/Halvern Software/Parvel/Beta Logs/Parvel-beta-log.txt");
    const QUrl fileURL = QUrl::fromLocalFile(file);
    const QUrl folderURL = QUrl::fromLocalFile(QStringLiteral("/tmp/Halvern Software/Parvel/Beta Logs"));

    RecordingDesktopHandOffs answered;
    ParvelFileRevealer::reveal(answered, file);
    EXPECT_EQ(answered.calls, (std::vector<std::string>{"showItems"}));
    ASSERT_EQ(answered.shownItems.size(), 1u);
    EXPECT_EQ(answered.shownItems[0], QList<QUrl>{fileURL});
    EXPECT_EQ(answered.shownItems[0][0].toEncoded(),
              "file:///tmp/Halvern%20Software/Parvel/Beta%20Logs/Parvel-beta-log.txt");

    RecordingDesktopHandOffs noFileManager;
    noFileManager.fileManagerAnswers = false;
    ParvelFileRevealer::reveal(noFileManager, file);
    EXPECT_EQ(noFileManager.calls, (std::vector<std::string>{"showItems", "openURL"}));
    EXPECT_EQ(noFileManager.openedURLs, std::vector<QUrl>{folderURL});

    RecordingDesktopHandOffs nothingOpens;
    nothingOpens.fileManagerAnswers = false;
    nothingOpens.openSucceeds = false;
    ParvelFileRevealer::reveal(nothingOpens, file);
    EXPECT_EQ(nothingOpens.calls, (std::vector<std::string>{"showItems", "openURL", "beep"}));

    RecordingDesktopHandOffs noFile;
    ParvelFileRevealer::reveal(noFile, std::nullopt);
    EXPECT_EQ(noFile.calls, (std::vector<std::string>{"beep"}));
}

} // namespace
} // namespace parvel
