#include "ui/RetroTimelineView.h"

#include "diagnostics/ParvelBetaLog.h"
#include "ui/RetroStroke.h"
#include "ui/RetroTheme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace parvel {

RetroTimelineView::RetroTimelineView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RetroTimelineView::setDuration(double seconds) {
    duration_ = seconds;
    update();
}

void RetroTimelineView::setPosition(double seconds) {
    position_ = seconds;
    update();
}

void RetroTimelineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double w = width();
    const double midY = height() / 2.0;

    painter.fillRect(rect(), RetroTheme::paper());

    // The picture is symmetric about midY except for the ticks, which stand above the track: y is mirrored
    // (y' = H - y - height) from a y-up drawing, so "above" is towards smaller y here.
    const QRectF track(trackInset, midY - 3, w - 2 * trackInset, 6);
    painter.setPen(retroPen(RetroTheme::ink()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(track);

    if (!(duration_ > 0)) {
        return;
    }
    const double ratio = position_ / duration_;
    const double p = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
    painter.fillRect(QRectF(track.left(), track.top(), track.width() * p, 6), RetroTheme::activeFill());

    const QRectF handle(track.left() + p * track.width() - 5, midY - 12, 10, 24);
    painter.fillRect(handle, RetroTheme::panel());
    painter.drawRect(handle);

    for (int i = 0; i <= 8; ++i) {
        const double x = track.left() + track.width() * i * 0.125;
        painter.drawLine(QPointF(x, track.top() - 4), QPointF(x, track.top() - 14));
    }
}

void RetroTimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    seek(event->position().x());
}

void RetroTimelineView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    seek(event->position().x());
}

void RetroTimelineView::seek(double x) {
    if (!(duration_ > 0)) {
        return;
    }
    // Written after the event has been handled, so after whatever onSeek logs.
    ParvelBetaLog::postFromAnyThread([](ParvelBetaLog& log) {
        log.userAction("Moved timeline seek handle", "RetroTimelineView.seek(from:)");
    });
    if (!onSeek) {
        return;
    }
    const double trackWidth = width() - 2.0 * trackInset;
    const double fraction = trackWidth > 0 ? std::clamp((x - trackInset) / trackWidth, 0.0, 1.0) : 0.0;
    onSeek(fraction * duration_);
}

} // namespace parvel
