#include "app/ParvelMenuBuilder.h"

#include "AppTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace parvel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One text per item: title, then the shortcut in brackets, "(disabled)" and "> submenu" when so.
std::vector<std::string> items(const QMenu& menu) {
    std::vector<std::string> texts;
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            texts.emplace_back("---");
            continue;
        }
        std::string text = item->text().toStdString();
        if (!item->shortcut().isEmpty()) {
            text += " [" + item->shortcut().toString(QKeySequence::PortableText).toStdString() + "]";
        }
        if (!item->isEnabled()) {
            text += " (disabled)";
        }
        if (item->menu()) {
            text += " > " + item->menu()->title().toStdString();
        }
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> menuTitles(const QMenuBar& bar) {
    std::vector<std::string> titles;
    for (const QAction* action : bar.actions()) {
        titles.push_back(action->menu() ? action->menu()->title().toStdString() : "<not a menu>");
    }
    return titles;
}

const QMenu& menu(const QMenuBar& bar, int index) {
    return *bar.actions().at(index)->menu();
}

TEST(ParvelMenuBuilder, TheBarsMenusItemsAndShortcuts) {
    QMenuBar bar;
    const ParvelMenuItems commands = ParvelMenuBuilder::install(bar, true);

    ASSERT_THAT(menuTitles(bar), ElementsAre("Parvel", "File", "Transport", "Debug", "Window", "Help"));
    EXPECT_THAT(items(menu(bar, 0)),
                ElementsAre("About Parvel", "Get Info [Ctrl+I]", "---", "Services (disabled) > Services",
                            "---", "Hide Parvel [Ctrl+H]", "Hide Others [Ctrl+Alt+H] (disabled)",
                            "Show All (disabled)", "---", "Quit Parvel [Ctrl+Q]"));
    EXPECT_THAT(items(menu(bar, 1)), ElementsAre("Open MIDI File... [Ctrl+O]"));
    EXPECT_THAT(items(menu(bar, 2)),
                ElementsAre("Play/Pause [Space]", "Return to Zero [Ctrl+R]", "Stop [Ctrl+.]"));
    EXPECT_THAT(items(menu(bar, 3)), ElementsAre("Debugging Window [Ctrl+B]"));
    EXPECT_THAT(items(menu(bar, 4)), ElementsAre("Minimize [Ctrl+M]", "Zoom", "---", "Bring All to Front"));
    EXPECT_THAT(items(menu(bar, 5)), ElementsAre("Parvel Help [Ctrl+?]"));
    // The main window's commands answer only there; the application's from every one of its windows.
    for (const QAction* action : bar.actions()) {
        const QString title = action->menu()->title();
        const bool mainWindows = title == u"File" || title == u"Transport";
        for (const QAction* item : action->menu()->actions()) {
            if (item->isSeparator() || item->menu()) {
                continue;
            }
            EXPECT_EQ(item->shortcutContext(), mainWindows ? Qt::WindowShortcut : Qt::ApplicationShortcut)
                << item->text().toStdString();
        }
    }
    // The items answered for connecting are those of the bar, by what they do.
    const std::pair<const QAction*, const char*> named[] = {
        {commands.about, "About Parvel"},
        {commands.getInfo, "Get Info"},
        {commands.hide, "Hide Parvel"},
        {commands.quit, "Quit Parvel"},
        {commands.openFile, "Open MIDI File..."},
        {commands.playPause, "Play/Pause"},
        {commands.rtz, "Return to Zero"},
        {commands.stop, "Stop"},
        {commands.debuggingWindow, "Debugging Window"},
        {commands.minimize, "Minimize"},
        {commands.zoom, "Zoom"},
        {commands.bringAllToFront, "Bring All to Front"},
        {commands.help, "Parvel Help"},
    };
    for (const auto& [item, title] : named) {
        ASSERT_NE(item, nullptr) << title;
        EXPECT_EQ(item->text().toStdString(), title);
        EXPECT_TRUE(item->isEnabled()) << title;
        EXPECT_EQ(item->parent()->parent(), &bar) << title;
    }
}

TEST(ParvelMenuBuilder, WithoutTheDebugMenuTheOthersStayInOrder) {
    QMenuBar withDebug;
    QMenuBar without;
    ParvelMenuBuilder::install(withDebug, true);
    EXPECT_EQ(ParvelMenuBuilder::install(without, false).debuggingWindow, nullptr);

    EXPECT_THAT(menuTitles(without), ElementsAre("Parvel", "File", "Transport", "Window", "Help"));
    for (const int index : {0, 1, 2}) {
        EXPECT_THAT(items(menu(without, index)), ElementsAreArray(items(menu(withDebug, index))));
    }
    for (const int index : {3, 4}) {
        EXPECT_THAT(items(menu(without, index)), ElementsAreArray(items(menu(withDebug, index + 1))));
    }
}

} // namespace
} // namespace parvel
