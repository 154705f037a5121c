#pragma once

#include "diagnostics/ParvelAlertPresenter.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace parvel {

// Answers from the environment for automated runs of the whole program, which no one is there to click:
// with PARVEL_TEST_ALERT_ANSWERS (button titles separated by ";", the first one an alert offers is chosen,
// else its default) or PARVEL_TEST_ALERT_RECORD (a file to which every alert appends its message, " -> "
// and the chosen title, one line each) set, no alert is shown. PARVEL_TEST_ALERT_SHOWN names a file to
// which an alert that is shown appends its message, one line each, once it is on screen.
struct ParvelAlertAutoAnswer {
    QStringList preferredButtons;
    QString recordFile;

    static std::optional<ParvelAlertAutoAnswer> fromEnvironment();
    [[nodiscard]] std::size_t choose(const ParvelAlert& alert) const;
};

// Alerts as modal message boxes over the given window. The application delegate owns it; main thread only.
class ParvelMessageBoxPresenter : public ParvelAlertPresenter {
public:
    explicit ParvelMessageBoxPresenter(
        std::optional<ParvelAlertAutoAnswer> autoAnswer = ParvelAlertAutoAnswer::fromEnvironment());

    void setParentWindow(QWidget* window) { parent_ = window; }
    std::size_t runModal(const ParvelAlert& alert) override;

private:
    std::optional<ParvelAlertAutoAnswer> autoAnswer_;
    // The window's own tree owns it; gone, alerts have no parent.
    QPointer<QWidget> parent_;
};

} // namespace parvel
