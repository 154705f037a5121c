#include "ui/RetroButton.h"

#include "ui/RetroStroke.h"
#include "ui/RetroTheme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace parvel {

RetroButton::RetroButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setFont(RetroTheme::display());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RetroButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 16 + shadowOffset, 40};
}

void RetroButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        repaint();
    }
}

void RetroButton::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (!event->isAutoRepeat()) {
            click();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void RetroButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const bool enabled = isEnabled();

    painter.fillRect(rect(), RetroTheme::paper());

    // Drawn y-down: the face sits at (p, p) and the shadow at (3, 3), the same picture as a y-up face at
    // (p, 3 - p) over a shadow at (3, 0), mirrored by y' = H - y - height.
    const int p = isDown() && enabled ? 1 : 0;
    const QRectF face(p, p, w - shadowOffset, h - shadowOffset);
    const QRectF shadow(shadowOffset, shadowOffset, w - shadowOffset, h - shadowOffset);

    QColor shadowFill = RetroTheme::ink();
    QColor faceFill = RetroTheme::panel();
    QColor line = RetroTheme::ink();
    if (!enabled) {
        shadowFill.setAlphaF(0.28f);
        faceFill.setAlphaF(0.55f);
        line.setAlphaF(0.35f);
    }
    painter.fillRect(shadow, shadowFill);
    painter.fillRect(face, faceFill);
    painter.setPen(retroPen(line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(face);

    // The title is centred on the face and moves with it; a title wider than the face is not clipped.
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const QString title = text();
    const QSizeF size(metrics.horizontalAdvance(title), metrics.height());
    const QRectF titleRect(face.center().x() - size.width() / 2, face.center().y() - size.height() / 2,
                           size.width(), size.height());
    painter.drawText(titleRect, Qt::AlignCenter | Qt::TextDontClip, title);

    // Where the keyboard moved the focus, the face's inner edge is dotted so the user can see it.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPen focus = retroPen(line);
        focus.setStyle(Qt::DotLine);
        painter.setPen(focus);
        painter.drawRect(face.adjusted(3, 3, -3, -3));
    }
}

} // namespace parvel
