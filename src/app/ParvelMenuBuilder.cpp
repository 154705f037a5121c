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

void install(QMenuBar& bar, const ParvelMenuActions& actions, bool includeDebugMenu) {
    ParvelBetaLog::shared().procedure("ParvelMenuBuilder.install", "Building application menus");
    appMenuItem(bar, actions);
    fileMenuItem(bar, actions);
    transportMenuItem(bar, actions);
    if (includeDebugMenu) {
        debugMenuItem(bar, actions);
    }
    windowMenuItem(bar, actions);
    helpMenuItem(bar, actions);
}

QAction* targetedItem(QMenu& menu, const QString& title, const std::function<void()>& action,
                      const QKeySequence& key, Qt::ShortcutContext context) {
    QAction* item = menu.addAction(title);
    item->setShortcut(key);
    item->setShortcutContext(context);
    if (action) {
        QObject::connect(item, &QAction::triggered, item, [action] { action(); });
    } else {
        item->setEnabled(false);
    }
    return item;
}

QMenu* appMenuItem(QMenuBar& bar, const ParvelMenuActions& actions) {
    QMenu* menu = addMenu(bar, QStringLiteral("Parvel"));
    targetedItem(*menu, QStringLiteral("About Parvel"), actions.showInfo);
    targetedItem(*menu, QStringLiteral("Get Info"), actions.showInfo, QKeySequence(Qt::CTRL | Qt::Key_I));
    menu->addSeparator();
    // The desktop has no services for it to list.
    auto* services = new QMenu(QStringLiteral("Services"), menu);
    menu->addMenu(services)->setEnabled(false);
    menu->addSeparator();
    targetedItem(*menu, QStringLiteral("Hide Parvel"), actions.hide, QKeySequence(Qt::CTRL | Qt::Key_H));
    targetedItem(*menu, QStringLiteral("Hide Others"), {}, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H));
    targetedItem(*menu, QStringLiteral("Show All"), {});
    menu->addSeparator();
    QAction* quit = targetedItem(*menu, QStringLiteral("Quit Parvel"), actions.terminate,
                                 QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    return menu;
}

QMenu* fileMenuItem(QMenuBar& bar, const ParvelMenuActions& actions) {
    QMenu* menu = addMenu(bar, QStringLiteral("File"));
    targetedItem(*menu, QStringLiteral("Open MIDI File..."), actions.openFile,
                 QKeySequence(Qt::CTRL | Qt::Key_O), Qt::WindowShortcut);
    return menu;
}

QMenu* transportMenuItem(QMenuBar& bar, const ParvelMenuActions& actions) {
    QMenu* menu = addMenu(bar, QStringLiteral("Transport"));
    // The main window's own: there the bare space bar plays and pauses whatever has the focus.
    targetedItem(*menu, QStringLiteral("Play/Pause"), actions.playPause, QKeySequence(Qt::Key_Space),
                 Qt::WindowShortcut);
    targetedItem(*menu, QStringLiteral("Return to Zero"), actions.rtz, QKeySequence(Qt::CTRL | Qt::Key_R),
                 Qt::WindowShortcut);
    targetedItem(*menu, QStringLiteral("Stop"), actions.stop, QKeySequence(Qt::CTRL | Qt::Key_Period),
                 Qt::WindowShortcut);
    return menu;
}

QMenu* debugMenuItem(QMenuBar& bar, const ParvelMenuActions& actions) {
    QMenu* menu = addMenu(bar, QStringLiteral("Debug"));
    // Control-B; on this desktop the Control key is Qt's CTRL.
    targetedItem(*menu, QStringLiteral("Debugging Window"), actions.showDebuggingWindow,
                 QKeySequence(Qt::CTRL | Qt::Key_B));
    return menu;
}

QMenu* windowMenuItem(QMenuBar& bar, const ParvelMenuActions& actions) {
    QMenu* menu = addMenu(bar, QStringLiteral("Window"));
    targetedItem(*menu, QStringLiteral("Minimize"), actions.minimize, QKeySequence(Qt::CTRL | Qt::Key_M));
    targetedItem(*menu, QStringLiteral("Zoom"), actions.zoom);
    menu->addSeparator();
    targetedItem(*menu, QStringLiteral("Bring All to Front"), actions.arrangeInFront);
    return menu;
}

QMenu* helpMenuItem(QMenuBar& bar, const ParvelMenuActions& actions) {
    QMenu* menu = addMenu(bar, QStringLiteral("Help"));
    targetedItem(*menu, QStringLiteral("Parvel Help"), actions.showInfo,
                 QKeySequence(Qt::CTRL | Qt::Key_Question));
    return menu;
}

} // namespace parvel::ParvelMenuBuilder
