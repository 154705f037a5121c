#include "app/ParvelMain.h"

#include "app/AppDelegate.h"
#include "app/ParvelApplicationStyle.h"
#include "app/ParvelScriptedInput.h"
#include "app/ParvelSingleInstance.h"
#include "app/ParvelTerminationSignals.h"
#include "platform/ParvelUserDefaults.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace parvel {

int parvelMain(int argc, char** argv, ParvelAppParts parts) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parvel"));
    QApplication::setOrganizationName(QStringLiteral("Halvern Software"));
    // Ties the windows to parvel.desktop (name and icon in docks and task switchers).
    QGuiApplication::setDesktopFileName(QStringLiteral("parvel"));
    // Before the first widget, which would make the style Qt picks.
    QApplication::setStyle(new ParvelApplicationStyle);

    // Qt has taken its own options out; what is left are files.
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    bool allWereURLs = false;
    const QStringList paths = absoluteFilePaths(arguments, &allWereURLs);

    // Without a socket of its own this start still opens its files; later ones then start their own.
    const auto socketPath = ParvelSingleInstance::socketPath();
    std::optional<ParvelSingleInstance> instance;
    if (socketPath) {
        instance.emplace(socketPath.value());
    } else {
        std::fprintf(stderr, "parvel: files opened later will start another Parvel (%s)\n",
                     socketPath.error().description.c_str());
    }
    bool listens = instance.has_value();
    switch (instance ? instance->forwardToRunningInstance(paths)
                     : ParvelSingleInstance::Forwarding::noneRunning) {
    case ParvelSingleInstance::Forwarding::delivered:
        return 0;
    case ParvelSingleInstance::Forwarding::noAnswer:
        std::fprintf(stderr, "parvel: another Parvel is running but does not answer\n");
        return 1;
    case ParvelSingleInstance::Forwarding::refused:
        std::fprintf(stderr, "parvel: the running Parvel would not take the files\n");
        return 1;
    case ParvelSingleInstance::Forwarding::notOurs:
        // Another user's socket is neither used nor replaced.
        std::fprintf(stderr,
                     "parvel: %s belongs to another user; files opened later will start another Parvel\n",
                     qPrintable(instance->path()));
        listens = false;
        break;
    case ParvelSingleInstance::Forwarding::noneRunning:
        break;
    }

    AppDelegate delegate(std::move(parts.makeMainViewController), ParvelUserDefaults::standard());
    if (parts.connect) {
        parts.connect(delegate);
    }
    ParvelTerminationSignals::quitApplicationOnTermination();
    if (listens) {
        QObject::connect(&*instance, &ParvelSingleInstance::pathsHandedOver, &delegate,
                         [&delegate](const QStringList& handedOver) {
                             if (handedOver.isEmpty()) {
                                 delegate.bringMainWindowToFront();
                             } else {
                                 delegate.openFiles(handedOver);
                             }
                         });
        if (!instance->listen()) {
            std::fprintf(stderr, "parvel: files opened later will start another Parvel (%s)\n",
                         qPrintable(instance->path()));
        }
    }

    // The desktop's files arrive before start-up has finished, and are queued until the window exists.
    if (!arguments.isEmpty()) {
        if (allWereURLs) {
            QList<QUrl> urls;
            for (const QString& path : paths) {
                urls << QUrl::fromLocalFile(path);
            }
            delegate.openURLs(urls);
        } else {
            delegate.openFiles(paths);
        }
    }
    delegate.applicationDidFinishLaunching();
    ParvelScriptedInput::runFromEnvironment();
    return ParvelTerminationSignals::exec();
}

} // namespace parvel
