#include "app/ParvelTerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace parvel::ParvelTerminationSignals {

namespace {

int signalPipe[2] = {-1, -1};
bool requested = false;

// Only what is safe in a signal handler: one write to the pipe.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// A question's own event loop would keep the application from reaching its quit.
void closeModalDialogs() {
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->isVisible() && dialog->isModal()) {
            dialogs << dialog;
        }
    }
    for (const QPointer<QDialog>& dialog : dialogs) {
        if (dialog) {
            dialog->reject();
        }
    }
}

void terminate() {
    requested = true;
    closeModalDialogs();
    // Does nothing before the event loop runs; exec() then quits at once.
    QCoreApplication::quit();
}

} // namespace

void quitApplicationOnTermination() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    // Stays enabled: every signal is read, whenever it comes.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        [[maybe_unused]] const auto got = ::read(signalPipe[0], bytes, sizeof bytes);
        terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool terminationRequested() {
    return requested;
}

int exec() {
    if (requested) {
        // Delivered by the loop below, where quit() is honoured.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }
    return QApplication::exec();
}

} // namespace parvel::ParvelTerminationSignals
