#include "ui/LoadedBlueRectangleView.h"

#include "ui/RetroTheme.h"

#include <QPainter>

namespace parvel {

LoadedBlueRectangleView::LoadedBlueRectangleView(QWidget* parent) : QWidget(parent) {}

void LoadedBlueRectangleView::setLoaded(bool loaded) {
    loaded_ = loaded;
    update();
}

void LoadedBlueRectangleView::paintEvent(QPaintEvent*) {
    if (!loaded_) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(QRectF(rect()).adjusted(1, 1, -1, -1), RetroTheme::loadedFill());
}

} // namespace parvel
