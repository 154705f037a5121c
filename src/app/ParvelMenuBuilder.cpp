#include "app/ParvelMenuBuilder.h"

#include "diagnostics/ParvelBetaLog.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace parvel::ParvelMenuBuilder {

namespace {

QMenu* addMenu(QMenuBar& bar, const QString& title) {
    auto* menu = new QMenu(title, &bar);
    bar.addMenu(menu);
    return menu;
}

} // namespace

ParvelMenuItems install(QMenuBar& bar, bool includeDebugMenu) {
    ParvelBetaLog::shared().procedure("ParvelMenuBuilder.install", "Building application menus");
    ParvelMenuItems items;
    appMenuItem(bar, items);
    fileMenuItem(bar, items);
    transportMenuItem(bar, items);
    if (includeDebugMenu) {
        debugMenuItem(bar, items);
    }
    windowMenuItem(bar, items);
    helpMenuItem(bar, items);
    return items;
}

QAction* targetedItem(QMenu& menu, const QString& title, const QKeySequence& key,
                      Qt::ShortcutContext context) {
    QAction* item = menu.addAction(title);
    item->setShortcut(key);
    item->setShortcutContext(context);
    return item;
}

QAction* unavailableItem(QMenu& menu, const QString& title, const QKeySequence& key) {
    QAction* item = targetedItem(menu, title, key);
    item->setEnabled(false);
    return item;
}

QMenu* appMenuItem(QMenuBar& bar, ParvelMenuItems& items) {
    QMenu* menu = addMenu(bar, QStringLiteral("Parvel"));
    items.about = targetedItem(*menu, QStringLiteral("About Parvel"));
    items.getInfo = targetedItem(*menu, QStringLiteral("Get Info"), QKeySequence(Qt::CTRL | Qt::Key_I));
    menu->addSeparator();
    // The desktop has no services for it to list.
    auto* services = new QMenu(QStringLiteral("Services"), menu);
    menu->addMenu(services)->setEnabled(false);
    menu->addSeparator();
    items.hide = targetedItem(*menu, QStringLiteral("Hide Parvel"), QKeySequence(Qt::CTRL | Qt::Key_H));
    unavailableItem(*menu, QStringLiteral("Hide Others"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H));
    unavailableItem(*menu, QStringLiteral("Show All"));
    menu->addSeparator();
    items.quit = targetedItem(*menu, QStringLiteral("Quit Parvel"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    items.quit->setMenuRole(QAction::QuitRole);
    return menu;
}

QMenu* fileMenuItem(QMenuBar& bar, ParvelMenuItems& items) {
    QMenu* menu = addMenu(bar, QStringLiteral("File"));
    items.openFile = targetedItem(*menu, QStringLiteral("Open MIDI File..."),
                                  QKeySequence(Qt::CTRL | Qt::Key_O), Qt::WindowShortcut);
    return menu;
}

QMenu* transportMenuItem(QMenuBar& bar, ParvelMenuItems& items) {
    QMenu* menu = addMenu(bar, QStringLiteral("Transport"));
    // The main window's own: there the bare space bar plays and pauses whatever has the focus.
    items.playPause =
        targetedItem(*menu, QStringLiteral("Play/Pause"), QKeySequence(Qt::Key_Space), Qt::WindowShortcut);
    items.rtz = targetedItem(*menu, QStringLiteral("Return to Zero"), QKeySequence(Qt::CTRL | Qt::Key_R),
                             Qt::WindowShortcut);
    items.stop = targetedItem(*menu, QStringLiteral("Stop"), QKeySequence(Qt::CTRL | Qt::Key_Period),
                              Qt::WindowShortcut);
    return menu;
}

QMenu* debugMenuItem(QMenuBar& bar, ParvelMenuItems& items) {
    QMenu* menu = addMenu(bar, QStringLiteral("Debug"));
    // Control-B; on this desktop the Control key is Qt's CTRL.
    items.debuggingWindow =
        targetedItem(*menu, QStringLiteral("Debugging Window"), QKeySequence(Qt::CTRL | Qt::Key_B));
    return menu;
}

QMenu* windowMenuItem(QMenuBar& bar, ParvelMenuItems& items) {
    QMenu* menu = addMenu(bar, QStringLiteral("Window"));
    items.minimize = targetedItem(*menu, QStringLiteral("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M));
    items.zoom = targetedItem(*menu, QStringLiteral("Zoom"));
    menu->addSeparator();
    items.bringAllToFront = targetedItem(*menu, QStringLiteral("Bring All to Front"));
    return menu;
}

QMenu* helpMenuItem(QMenuBar& bar, ParvelMenuItems& items) {
    QMenu* menu = addMenu(bar, QStringLiteral("Help"));
    items.help =
        targetedItem(*menu, QStringLiteral("Parvel Help"), QKeySequence(Qt::CTRL | Qt::Key_Question));
    return menu;
}

} // namespace parvel::ParvelMenuBuilder
