#include "platform/ParvelUserDefaults.h"

#include "support/SandboxTestSupport.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace parvel {
namespace {

using testing::freshSandboxPath;
using testing::sandboxPath;

TEST(ParvelUserDefaults, ValuesSurviveReopeningAndAbsentKeysReadFalseOrNothing) {
    const QString path = freshSandboxPath(QStringLiteral("defaults")) + QStringLiteral(".ini");
    const Bytes frame = {0x00, 0x01, 0xFF, 0x7F, 0x80, '\n', '@'};
    {
        ParvelUserDefaults defaults(path);
        EXPECT_FALSE(defaults.boolForKey("ParvelBetaLogFileEnabled"));
        EXPECT_FALSE(defaults.hasKey("ParvelBetaLogFileEnabled"));
        EXPECT_EQ(defaults.stringForKey("Name"), std::nullopt);
        EXPECT_EQ(defaults.dataForKey("ParvelMainWindowFrame"), std::nullopt);

        defaults.setBool("ParvelBetaLogConsentAsked", true);
        defaults.setBool("ParvelBetaLogFileEnabled", false);
        defaults.setString("Name", "Zo\u00EB, \"quoted\" = [x]");
        defaults.setData("ParvelMainWindowFrame", frame);
        defaults.setData("Empty", Bytes{});
    }
    ParvelUserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolForKey("ParvelBetaLogConsentAsked"));
    EXPECT_FALSE(reopened.boolForKey("ParvelBetaLogFileEnabled"));
    EXPECT_TRUE(reopened.hasKey("ParvelBetaLogFileEnabled"));
    EXPECT_EQ(reopened.stringForKey("Name"), "Zo\u00EB, \"quoted\" = [x]");
    EXPECT_EQ(reopened.dataForKey("ParvelMainWindowFrame"), frame);
    EXPECT_EQ(reopened.dataForKey("Empty"), Bytes{});

    reopened.removeKey("ParvelBetaLogConsentAsked");
    EXPECT_FALSE(reopened.boolForKey("ParvelBetaLogConsentAsked"));
    EXPECT_FALSE(reopened.hasKey("ParvelBetaLogConsentAsked"));
}

TEST(ParvelUserDefaults, StandardStoreIsNamedForTheMakerAndStaysOutOfTheUsersSettings) {
    const QString path = ParvelUserDefaults::standard().filePath();
    EXPECT_TRUE(path.startsWith(sandboxPath())) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("Halvern Software/Parvel.conf"))) << path.toStdString();
    EXPECT_TRUE(QStandardPaths::isTestModeEnabled());
}

} // namespace
} // namespace parvel
