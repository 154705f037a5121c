#include "app/ParvelMessageBoxPresenter.h"

#include "app/ParvelTerminationSignals.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace parvel {

std::optional<ParvelAlertAutoAnswer> ParvelAlertAutoAnswer::fromEnvironment() {
    const bool answers = qEnvironmentVariableIsSet("PARVEL_TEST_ALERT_ANSWERS");
    const bool record = qEnvironmentVariableIsSet("PARVEL_TEST_ALERT_RECORD");
    if (!answers && !record) {
        return std::nullopt;
    }
    ParvelAlertAutoAnswer autoAnswer;
    autoAnswer.preferredButtons =
        qEnvironmentVariable("PARVEL_TEST_ALERT_ANSWERS").split(u';', Qt::SkipEmptyParts);
    autoAnswer.recordFile = qEnvironmentVariable("PARVEL_TEST_ALERT_RECORD");
    return autoAnswer;
}

std::size_t ParvelAlertAutoAnswer::choose(const ParvelAlert& alert) const {
    std::size_t choice = 0;
    bool found = false;
    for (const QString& preferred : preferredButtons) {
        for (std::size_t i = 0; i < alert.buttons.size() && !found; ++i) {
            if (QString::fromStdString(alert.buttons[i]) == preferred) {
                choice = i;
                found = true;
            }
        }
    }
    if (!recordFile.isEmpty()) {
        QFile file(recordFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            const std::string title = choice < alert.buttons.size() ? alert.buttons[choice] : std::string();
            file.write((alert.message + " -> " + title + "\n").c_str());
        }
    }
    return choice;
}

ParvelMessageBoxPresenter::ParvelMessageBoxPresenter(std::optional<ParvelAlertAutoAnswer> autoAnswer)
    : autoAnswer_(std::move(autoAnswer)) {}

std::size_t ParvelMessageBoxPresenter::runModal(const ParvelAlert& alert) {
    if (autoAnswer_) {
        return autoAnswer_->choose(alert);
    }
    if (ParvelTerminationSignals::terminationRequested()) {
        return ParvelAlert::noAnswer;
    }
    QMessageBox box(parent_);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Parvel"));
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        // Accept for the default button and reject for the rest keeps the platform's button order and
        // makes Escape answer the second one.
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[i]), role));
    }
    if (!buttons.empty()) {
        box.setDefaultButton(buttons.front());
    }
    if (const QString shown = qEnvironmentVariable("PARVEL_TEST_ALERT_SHOWN"); !shown.isEmpty()) {
        // Runs once the dialog's own event loop has started, with the dialog on screen.
        QTimer::singleShot(0, &box, [shown, message = alert.message] {
            QFile file(shown);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                file.write((message + "\n").c_str());
            }
        });
    }
    box.exec();
    // Closed by a termination signal: nobody chose anything.
    if (ParvelTerminationSignals::terminationRequested()) {
        return ParvelAlert::noAnswer;
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return i;
        }
    }
    // Closed without a button: the last (the "Not Now" of every alert here).
    return buttons.empty() ? 0 : buttons.size() - 1;
}

} // namespace parvel
