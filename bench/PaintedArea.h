#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>

namespace parvel {

// An event filter that adds up the area of every paint event the watched view gets. UI thread only.
class PaintedArea : public QObject {
    Q_OBJECT

public:
    double pixels = 0;
    int events = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++events;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                pixels += double(rect.width()) * rect.height();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace parvel
