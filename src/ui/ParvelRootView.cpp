#include "ui/ParvelRootView.h"

#include "ui/RetroTheme.h"

#include <QPalette>

namespace parvel {

ParvelRootView::ParvelRootView(QWidget* parent) : QWidget(parent) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, RetroTheme::paper());
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(side, side);
}

} // namespace parvel
