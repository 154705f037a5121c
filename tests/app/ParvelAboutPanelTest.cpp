#include "app/ParvelAboutPanel.h"

#include "AppTestSupport.h"
#include "diagnostics/ParvelBetaLog.h"
#include "support/RecordingDesktopHandOffs.h"

#include <QDialog>
#include <QLabel>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <vector>

namespace parvel {
namespace {

ParvelBundleInformation info(std::map<std::string, ParvelBundleValue, std::less<>> values) {
    return ParvelBundleInformation(std::move(values));
}

TEST(ParvelAboutPanel, VersionTextFromTheBundleInformation) {
    struct Case {
        const char* name;
        ParvelBundleInformation information;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"both keys",
         info({{"CFBundleShortVersionString", std::string("2.0")}, {"CFBundleVersion", std::string("17")}}),
         "Version 2.0 (Build 17)"},
        {"neither key", info({}), "Version 1.5 (Build 1)"},
        {"keys that are not texts", info({{"CFBundleShortVersionString", 2.0}, {"CFBundleVersion", true}}),
         "Version 1.5 (Build 1)"},
        {"only the build", info({{"CFBundleVersion", std::string("300")}}), "Version 1.5 (Build 300)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParvelAboutPanel::versionText(c.information), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(ParvelAboutPanel, ScaledImageKeepsProportionsAndOnlyShrinks) {
    QImage wide(520, 160, QImage::Format_ARGB32);
    wide.fill(qRgb(199, 82, 5));
    const QImage scaled = ParvelAboutPanel::scaledImage(wide, 260);
    EXPECT_EQ(scaled.size(), QSize(260, 80));
    EXPECT_EQ(scaled.pixel(130, 40), qRgb(199, 82, 5));

    QImage narrow(200, 90, QImage::Format_ARGB32);
    narrow.fill(Qt::red);
    EXPECT_EQ(ParvelAboutPanel::scaledImage(narrow, 260), narrow);
    EXPECT_TRUE(ParvelAboutPanel::scaledImage(QImage(), 260).isNull());
    EXPECT_EQ(ParvelAboutPanel::scaledImage(wide, 520).size(), QSize(520, 160)) << "exactly the limit";
}

TEST(ParvelAboutPanel, CreditsNameTheWebSiteWithItsLinkAndTheLogo) {
    const auto information = info({{"ParvelMakerWebSiteName", std::string("halvern.example")},
                                   {"ParvelMakerWebSiteURL", std::string("https://halvern.example/")}});
    const auto credits =
        ParvelAboutPanel::halvernLogoCredits(information, QStringLiteral(":/parvel/HalvernLogo.png"));
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->webSiteName, QStringLiteral("halvern.example"));
    EXPECT_EQ(credits->webSiteURL, QUrl(QStringLiteral("https://halvern.example/")));
    EXPECT_EQ(credits->logo.size(), QSize(260, 80)) << "the 520-wide logo at half size";

    const auto unlinked =
        ParvelAboutPanel::halvernLogoCredits(info({{"ParvelMakerWebSiteName", std::string("Halvern")},
                                                   {"ParvelMakerWebSiteURL", std::string("not a url")}}),
                                             QStringLiteral(":/parvel/HalvernLogo.png"));
    ASSERT_TRUE(unlinked);
    EXPECT_FALSE(unlinked->webSiteURL);

    EXPECT_FALSE(
        ParvelAboutPanel::halvernLogoCredits(information, QStringLiteral(":/parvel/NoSuchLogo.png")));
}

TEST(ParvelAboutPanel, OpenedTwiceIsOnePanelBroughtToTheFront) {
    ParvelBundleInformation information =
        info({{"CFBundleIdentifier", std::string("org.halvern.parvel.beta")},
              {"CFBundleShortVersionString", std::string("2.0")},
              {"CFBundleVersion", std::string("17")},
              {"ParvelMakerWebSiteName", std::string("halvern.example")},
              {"ParvelMakerWebSiteURL", std::string("https://halvern.example/")}});
    ParvelBundleInformation::setMainForTesting(information);
    testing::RecordingLogWindow window;
    ParvelBetaLog::shared().setDebugWindowSink(&window);
    testing::RecordingDesktopHandOffs desktop;

    ASSERT_EQ(ParvelAboutPanel::existing(), nullptr);
    ParvelAboutPanel::showShared();
    QDialog* panel = ParvelAboutPanel::existing();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Parvel"));
    EXPECT_EQ(panel->size(), QSize(360, 330));

    std::vector<QString> labels;
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            labels.push_back(label->text());
        }
    }
    EXPECT_EQ(labels, (std::vector<QString>{"Parvel", "Version 2.0 (Build 17)"}));
    auto* credits = panel->findChild<QTextBrowser*>();
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->toPlainText().left(15), QStringLiteral("halvern.example"));

    // The web site name opens its address through the desktop.
    emit credits->anchorClicked(QUrl(QStringLiteral("https://halvern.example/")));
    EXPECT_EQ(desktop.openedURLs, std::vector<QUrl>{QUrl(QStringLiteral("https://halvern.example/"))});

    panel->close();
    ParvelAboutPanel::showShared();
    EXPECT_EQ(ParvelAboutPanel::existing(), panel);
    EXPECT_TRUE(panel->isVisible());

    EXPECT_EQ(window.lines, (std::vector<std::string>{
                                "User Action: Opened About/Get Info window | ParvelAboutPanel.show\n",
                                "Preparing Halvern Software credits | ParvelAboutPanel.halvernLogoCredits\n",
                                "Scaling about-panel logo when needed | ParvelAboutPanel.scaledImage\n",
                                "User Action: Opened About/Get Info window | ParvelAboutPanel.show\n",
                            }));
    ParvelBetaLog::shared().setDebugWindowSink(nullptr);
    ParvelBundleInformation::setMainForTesting(std::nullopt);
}

} // namespace
} // namespace parvel
