#include "ui/BlackLEDActivityView.h"

#include "ui/RetroTheme.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace parvel {

BlackLEDActivityView::BlackLEDActivityView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

BlackLEDActivityView::~BlackLEDActivityView() = default;

void BlackLEDActivityView::setAnimating(bool animating) {
    isAnimating_ = animating;
    if (animating) {
        if (!timer_) {
            timer_ = std::make_unique<QTimer>();
            timer_->setInterval(stepMilliseconds);
            connect(timer_.get(), &QTimer::timeout, this, &BlackLEDActivityView::advance);
            timer_->start();
        }
        return;
    }
    timer_.reset();
    phase_ = 0;
    update();
}

void BlackLEDActivityView::advance() {
    phase_ = (phase_ + 1) % int(pattern.size());
    update();
}

std::vector<BlackLEDActivityView::Bar> BlackLEDActivityView::bars(QSizeF size, bool animating, int phase) {
    const double W = size.width();
    const double H = size.height();
    const double gap = std::clamp(W / 60, 1.0, 3.0);
    const double barWidth = std::max((W - 17 * gap) / 18, 1.5);
    const double fullHeight = std::max(H - 4, 4.0);
    std::vector<Bar> result;
    result.reserve(barCount);
    for (int i = 0; i < barCount; ++i) {
        double height = std::max(fullHeight * 0.18, 4.0);
        double alpha = 0.12;
        if (animating) {
            const double level = pattern[std::size_t((i + phase) % int(pattern.size()))] * 0.125;
            height = std::max(fullHeight * level, 4.0);
            alpha = std::max(level, 0.35);
        }
        // The bars stand 2 above the bottom edge and grow upwards; mirrored into top-down coordinates.
        result.push_back({QRectF((gap + barWidth) * i, H - 2 - height, barWidth, height), alpha});
    }
    return result;
}

void BlackLEDActivityView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), RetroTheme::paper());
    for (const Bar& bar : bars(size(), isAnimating_, phase_)) {
        QColor colour = RetroTheme::ink();
        colour.setAlphaF(float(bar.alpha));
        painter.fillRect(bar.rect, colour);
    }
}

} // namespace parvel
