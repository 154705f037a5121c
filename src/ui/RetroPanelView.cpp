#include "ui/RetroPanelView.h"

#include "ui/RetroTheme.h"

#include <QPainter>

namespace parvel {

RetroPanelView::RetroPanelView(QWidget* parent) : QWidget(parent) {}

void RetroPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect bounds = rect();
    painter.fillRect(bounds, RetroTheme::panel());
    // The border lies inside the bounds, as a layer border does.
    const QColor& ink = RetroTheme::ink();
    painter.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), 1), ink);
    painter.fillRect(QRect(bounds.left(), bounds.bottom(), bounds.width(), 1), ink);
    painter.fillRect(QRect(bounds.left(), bounds.top(), 1, bounds.height()), ink);
    painter.fillRect(QRect(bounds.right(), bounds.top(), 1, bounds.height()), ink);
}

} // namespace parvel
