#include "diagnostics/ParvelDebugWindowController.h"

#include "DiagnosticsUiFixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace parvel {
namespace {

class ParvelDebugWindowControllerTest : public testing::DiagnosticsUiTest {
protected:
    static int count(const std::string& haystack, const std::string& needle) {
        int n = 0;
        for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }
    static QRgb backgroundOf(const ParvelDebugWindowController& window) {
        return window.textView()->palette().color(QPalette::Base).rgb();
    }
    static QRgb textColourOf(const ParvelDebugWindowController& window) {
        return window.textView()->palette().color(QPalette::Text).rgb();
    }
};

TEST_F(ParvelDebugWindowControllerTest, NewWindowIsDarkMonospacedWithItsFiveButtons) {
    ParvelDebugWindowController window(log);
    EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("Parvel betaLOG Debugging Window"));
    EXPECT_EQ(window.window()->size(), QSize(680, 420));
    EXPECT_TRUE(window.textView()->isReadOnly());
    EXPECT_EQ(window.textView()->font().pixelSize(), 12);
    // The face's family when it is installed (the project's packages install it), and in any case every
    // character as wide as the next, whatever the font file says about its pitch.
    const QFont font = window.textView()->font();
    if (QFontDatabase::families().contains(QStringLiteral("JetBrains Mono"))) {
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "JetBrains Mono");
    }
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(u'M');
    EXPECT_GT(advance, 0.0);
    for (const QChar c : QStringLiteral("il.:|W0_ [")) {
        EXPECT_EQ(metrics.horizontalAdvance(c), advance)
            << "the advance of '" << QString(c).toStdString() << "'";
    }

    std::vector<QString> titles;
    for (QPushButton* button : {window.colorButton(), window.emailButton(), window.revealButton(),
                                window.copyButton(), window.clearButton()}) {
        titles.push_back(button->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"White Background", "Email Window Text", "Reveal Log",
                                            "Copy Text", "Clear Window"}));

    EXPECT_FALSE(window.isLightMode());
    EXPECT_EQ(backgroundOf(window), qRgb(0, 0, 0));
    EXPECT_EQ(textColourOf(window), qRgb(255, 255, 255));
    window.colorButton()->click();
    EXPECT_TRUE(window.isLightMode());
    EXPECT_EQ(window.colorButton()->text(), QStringLiteral("Black Background"));
    EXPECT_EQ(backgroundOf(window), qRgb(255, 255, 255));
    EXPECT_EQ(textColourOf(window), qRgb(0, 0, 0));
    window.colorButton()->click();
    EXPECT_EQ(window.colorButton()->text(), QStringLiteral("White Background"));
    EXPECT_EQ(backgroundOf(window), qRgb(0, 0, 0));
}

TEST_F(ParvelDebugWindowControllerTest, TextGrowsAtTheEndAndCopiesAndClears) {
    ParvelDebugWindowController window(log);
    window.append("[t] one | A.a\n");
    window.append("[t] two \u00e9\U0001F3B9 | A.b\n");
    window.append("no line feed");
    EXPECT_EQ(window.currentText(), "[t] one | A.a\n[t] two \u00e9\U0001F3B9 | A.b\nno line feed");

    window.copyButton()->click();
    EXPECT_EQ(clipboardText(), window.currentText());

    window.clearButton()->click();
    EXPECT_EQ(window.currentText(), "");
    window.copyButton()->click();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasText()) << "an empty plain-text item";
    EXPECT_EQ(data->text(), QString());

    window.append("[t] after | A.c\n");
    EXPECT_EQ(window.currentText(), "[t] after | A.c\n");
}

TEST_F(ParvelDebugWindowControllerTest, ViewFollowsTheEndUnlessScrolledUp) {
    ParvelDebugWindowController window(log);
    window.showWindow();
    QScrollBar* bar = window.textView()->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        window.append("[t] line " + std::to_string(i) + " | A.a\n");
    }
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(10);
    for (int i = 0; i < 50; ++i) {
        window.append("[t] more | A.a\n");
    }
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 10) << "the user's place is kept";

    bar->setValue(bar->maximum());
    window.append("[t] last | A.a\n");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ParvelDebugWindowControllerTest, ProcessWindowIsMadeOnceAndGathersLinesWhileHidden) {
    ParvelDebugWindowController::showDebugWindow();
    ParvelDebugWindowController* window = ParvelDebugWindowController::existing();
    ASSERT_NE(window, nullptr);
    window->clearText();
    window->append("Parvel Debugging Window opened.\n");
    ParvelDebugWindowController::showDebugWindow();
    EXPECT_EQ(ParvelDebugWindowController::existing(), window);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(log.debugWindowSink(), window);

    window->window()->close();
    EXPECT_FALSE(window->window()->isVisible());
    log.procedure("Test.run", "While hidden");
    ParvelDebugWindowController::showDebugWindow();
    EXPECT_TRUE(window->window()->isVisible());

    const std::string text = window->currentText();
    EXPECT_EQ(count(text, "Parvel Debugging Window opened.\n"), 1) << text;
    EXPECT_EQ(count(text, "] User Opened Debugging Window | ParvelBetaLog.showDebugWindow\n"), 2) << text;
    EXPECT_NE(text.find("] While hidden | Test.run\n"), std::string::npos) << text;
}

TEST_F(ParvelDebugWindowControllerTest, ClearThenEmailSendsNoEntries) {
    ParvelDebugWindowController::showDebugWindow();
    ParvelDebugWindowController* window = ParvelDebugWindowController::existing();
    window->clearButton()->click();
    window->emailButton()->click();
    settle();
    EXPECT_TRUE(mailtoBody().ends_with("\n\nNo debug entries recorded yet.")) << mailtoBody();
    // The click's own line came after the text was taken.
    EXPECT_NE(window->currentText().find("] User Clicked Email Debugging Window Text"), std::string::npos);

    window->revealButton()->click();
    settle();
    EXPECT_EQ(desktop.calls.back(), "beep");
}

TEST_F(ParvelDebugWindowControllerTest, DiagnosticsOffShowsNoWindow) {
    ParvelBundleInformation::setMainForTesting(ParvelBundleInformation());
    ParvelDebugWindowController* before = ParvelDebugWindowController::existing();
    const bool wasVisible = before && before->window()->isVisible();
    if (before) {
        before->window()->hide();
    }
    ParvelDebugWindowController::showDebugWindow();
    EXPECT_EQ(ParvelDebugWindowController::existing(), before);
    if (before) {
        EXPECT_FALSE(before->window()->isVisible());
        before->window()->setVisible(wasVisible);
    }
}

} // namespace
} // namespace parvel
