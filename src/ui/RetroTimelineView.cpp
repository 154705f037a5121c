#include "ui/RetroTimelineView.h"

#include "diagnostics/ParvelBetaLog.h"
#include "ui/RetroAccessibility.h"
#include "ui/RetroStroke.h"
#include "ui/RetroTheme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace parvel {

namespace {

void announceValue(RetroTimelineView& view) {
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(&view, view.position());
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

RetroTimelineView::RetroTimelineView(QWidget* parent) : QWidget(parent) {
    RetroAccessibility::install();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Timeline"));
}

void RetroTimelineView::setDuration(double seconds) {
    duration_ = seconds;
    update();
    announceValue(*this);
}

void RetroTimelineView::setPosition(double seconds) {
    position_ = seconds;
    update();
    announceValue(*this);
}

void RetroTimelineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double w = width();
    const double midY = height() / 2.0;

    painter.fillRect(rect(), RetroTheme::paper());
    paintFocus(painter);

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

void RetroTimelineView::paintFocus(QPainter& painter) const {
    // Where the keyboard moved the focus, a dotted frame runs just inside the view's edge, clear of the
    // track, the handle and the ticks.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPen focus = retroPen(RetroTheme::ink());
        focus.setStyle(Qt::DotLine);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(1, 1, width() - 3, height() - 3));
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

void RetroTimelineView::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double length = duration_ > 0 ? duration_ : 0.0;
    const double here = std::isfinite(position_) ? std::clamp(position_, 0.0, length) : 0.0;
    const double interval = length * 0.125;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        seekTo(here - arrowStep);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        seekTo(here + arrowStep);
        break;
    case Qt::Key_PageDown:
        seekTo(here - interval);
        break;
    case Qt::Key_PageUp:
        seekTo(here + interval);
        break;
    case Qt::Key_Home:
        seekTo(0);
        break;
    case Qt::Key_End:
        seekTo(duration_);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RetroTimelineView::seek(double x) {
    const double trackWidth = width() - 2.0 * trackInset;
    const double fraction = trackWidth > 0 ? std::clamp((x - trackInset) / trackWidth, 0.0, 1.0) : 0.0;
    seekTo(fraction * duration_);
}

void RetroTimelineView::seekTo(double seconds) {
    if (!(duration_ > 0)) {
        return;
    }
    // Written after the event has been handled, so after whatever the seek's receivers log.
    ParvelBetaLog::postFromAnyThread([](ParvelBetaLog& log) {
        log.userAction("Moved timeline seek handle", "RetroTimelineView.seek(from:)");
    });
    emit seekRequested(std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, duration_));
}

} // namespace parvel
