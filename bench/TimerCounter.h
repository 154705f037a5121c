#pragma once

#include <QEvent>
#include <QObject>

namespace parvel {

// An event filter that counts every timer event it sees; installed on the application, every timer
// event delivered in the process. UI thread only.
class TimerCounter : public QObject {
    Q_OBJECT

public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace parvel
