#include "app/ParvelScriptedInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

// Qt's own entry for synthetic key events (the one its test library uses): the event takes the path of a
// key event from the windowing system, shortcuts included.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat,
                                    ushort count);

namespace parvel::ParvelScriptedInput {

namespace {

void complain(const QString& step, const char* why) {
    std::fprintf(stderr, "parvel: PARVEL_TEST_INPUT step \"%s\": %s\n", qPrintable(step), why);
}

bool pressKey(const QString& step, const QString& text) {
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Some platforms (offscreen) give no window the focus by themselves; a keyboard's keys would then go
    // to the window the user sees.
    QWindow* window = QGuiApplication::focusWindow();
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (!window && topLevel->isVisible() && topLevel->windowHandle()) {
            topLevel->activateWindow();
            QCoreApplication::processEvents();
            window = topLevel->windowHandle();
        }
    }
    if (sequence.isEmpty() || !window) {
        complain(step, sequence.isEmpty() ? "not a key sequence" : "no window has the focus");
        return false;
    }
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        const QString characters = combination.keyboardModifiers() & ~Qt::ShiftModifier
                                       ? QString()
                                       : QKeySequence(combination.key()).toString().toLower();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            qt_handleKeyEvent(window, type, combination.key(), combination.keyboardModifiers(), characters,
                              false, 1);
        }
    }
    return true;
}

bool pressButton(const QString& step, const QString& title) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button && button->text() == title && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    complain(step, "no visible button has this title");
    return false;
}

void runFrom(QStringList steps) {
    while (!steps.isEmpty()) {
        const QString step = steps.takeFirst();
        const qsizetype colon = step.indexOf(u':');
        const QString kind = step.left(colon);
        const QString value = colon < 0 ? QString() : step.mid(colon + 1);
        if (kind == u"wait") {
            bool number = false;
            const int milliseconds = value.toInt(&number);
            if (number && milliseconds >= 0) {
                QTimer::singleShot(milliseconds, qApp, [steps] { runFrom(steps); });
                return;
            }
            complain(step, "not a number of milliseconds");
        } else if (kind == u"key") {
            pressKey(step, value);
        } else if (kind == u"press") {
            pressButton(step, value);
        } else {
            complain(step, "unknown step");
        }
    }
}

} // namespace

void runFromEnvironment() {
    if (!qEnvironmentVariableIsSet("PARVEL_TEST_INPUT")) {
        return;
    }
    run(qEnvironmentVariable("PARVEL_TEST_INPUT").split(u';', Qt::SkipEmptyParts));
}

void run(const QStringList& steps) {
    // After the events start-up has posted (the window's first show, the session's alerts).
    QTimer::singleShot(0, qApp, [steps] { runFrom(steps); });
}

} // namespace parvel::ParvelScriptedInput
