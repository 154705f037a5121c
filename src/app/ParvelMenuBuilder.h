#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace parvel {

// What the menu items do. The main window's own commands (open, play/pause, return to zero, stop) reach
// its content; the others the application delegate or the windowing system.
struct ParvelMenuActions {
    std::function<void()> showInfo;
    std::function<void()> showDebuggingWindow;
    std::function<void()> hide;
    std::function<void()> terminate;
    std::function<void()> openFile;
    std::function<void()> playPause;
    std::function<void()> rtz;
    std::function<void()> stop;
    std::function<void()> minimize;
    std::function<void()> zoom;
    std::function<void()> arrangeInFront;
};

// Builds the menu bar once, at launch: the application menu, File, Transport, Debug (only when asked),
// Window and Help. Items without a counterpart on this desktop ("Services", "Hide Others", "Show All")
// keep their place, disabled.
namespace ParvelMenuBuilder {

// Fills `bar`, which must be empty. The main window's own commands (File and Transport) answer their keys
// while the bar's window is active; the application's commands (the application, Debug, Window and Help
// menus) while any window of the application is.
void install(QMenuBar& bar, const ParvelMenuActions& actions, bool includeDebugMenu);

QMenu* appMenuItem(QMenuBar& bar, const ParvelMenuActions& actions);
QMenu* fileMenuItem(QMenuBar& bar, const ParvelMenuActions& actions);
QMenu* transportMenuItem(QMenuBar& bar, const ParvelMenuActions& actions);
QMenu* debugMenuItem(QMenuBar& bar, const ParvelMenuActions& actions);
QMenu* windowMenuItem(QMenuBar& bar, const ParvelMenuActions& actions);
QMenu* helpMenuItem(QMenuBar& bar, const ParvelMenuActions& actions);

// One item of `menu`; an empty action leaves the item disabled. Its key works from every window of the
// application unless `context` narrows it.
QAction* targetedItem(QMenu& menu, const QString& title, const std::function<void()>& action,
                      const QKeySequence& key = {}, Qt::ShortcutContext context = Qt::ApplicationShortcut);

} // namespace ParvelMenuBuilder
} // namespace parvel
