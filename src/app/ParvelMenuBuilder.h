#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace parvel {

// The items whose commands the application connects (QAction::triggered), by what they do. They live in
// the bar's tree; the main window's own commands (open, play/pause, return to zero, stop) reach its
// content, the others the application delegate or the windowing system.
struct ParvelMenuItems {
    QAction* about = nullptr;
    QAction* getInfo = nullptr;
    QAction* hide = nullptr;
    QAction* quit = nullptr;
    QAction* openFile = nullptr;
    QAction* playPause = nullptr;
    QAction* rtz = nullptr;
    QAction* stop = nullptr;
    // Null without the Debug menu.
    QAction* debuggingWindow = nullptr;
    QAction* minimize = nullptr;
    QAction* zoom = nullptr;
    QAction* bringAllToFront = nullptr;
    QAction* help = nullptr;
};

// Builds the menu bar once, at launch, on the main thread: the application menu, File, Transport, Debug
// (only when asked), Window and Help. Items without a counterpart on this desktop ("Services",
// "Hide Others", "Show All") keep their place, disabled.
namespace ParvelMenuBuilder {

// Fills `bar`, which must be empty, and answers its items. The main window's own commands (File and
// Transport) answer their keys while the bar's window is active; the application's commands (the
// application, Debug, Window and Help menus) while any window of the application is.
ParvelMenuItems install(QMenuBar& bar, bool includeDebugMenu);

QMenu* appMenuItem(QMenuBar& bar, ParvelMenuItems& items);
QMenu* fileMenuItem(QMenuBar& bar, ParvelMenuItems& items);
QMenu* transportMenuItem(QMenuBar& bar, ParvelMenuItems& items);
QMenu* debugMenuItem(QMenuBar& bar, ParvelMenuItems& items);
QMenu* windowMenuItem(QMenuBar& bar, ParvelMenuItems& items);
QMenu* helpMenuItem(QMenuBar& bar, ParvelMenuItems& items);

// One enabled item of `menu`. Its key works from every window of the application unless `context`
// narrows it.
QAction* targetedItem(QMenu& menu, const QString& title, const QKeySequence& key = {},
                      Qt::ShortcutContext context = Qt::ApplicationShortcut);
// One item without a counterpart here: in its place, disabled.
QAction* unavailableItem(QMenu& menu, const QString& title, const QKeySequence& key = {});

} // namespace ParvelMenuBuilder
} // namespace parvel
