#include "ui/MIDITrackBarsView.h"

#include "ui/RetroTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace parvel {
namespace {

QColor inkAt(double alpha) {
    QColor colour = RetroTheme::ink();
    colour.setAlphaF(float(alpha));
    return colour;
}

QPen inkPen(double alpha, double width) {
    QPen pen(inkAt(alpha), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A fraction clamped to 0 to 1; a NaN (a song of no length) counts as 0.
double unitClamp(double value) {
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

constexpr double labelColumn = 22;
constexpr double labelGap = 4;

} // namespace

MIDITrackBarsView::MIDITrackBarsView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MIDITrackBarsView::setTrackCount(int trackCount) {
    trackCount_ = trackCount;
    numberedLanes_.clear();
    for (int number = 1; number <= trackCount; ++number) {
        numberedLanes_.push_back({std::to_string(number), {}});
    }
    update();
}

void MIDITrackBarsView::setLanes(std::vector<MIDITrackPhraseLane> lanes) {
    lanes_ = std::move(lanes);
    update();
}

void MIDITrackBarsView::setProgress(double progress) {
    progress_ = progress;
    update();
}

int MIDITrackBarsView::visibleLaneCapacity(double height) {
    return std::max(0, int(std::floor((height - 10) / lanePitch)));
}

QString MIDITrackBarsView::placeholderText() {
    return QStringLiteral("Load a MIDI file to see the timeline");
}

void MIDITrackBarsView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    painter.fillRect(rect(), RetroTheme::paper());

    const QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(inkPen(1, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);

    const std::vector<MIDITrackPhraseLane>* lanes = lanes_.empty() ? &numberedLanes_ : &lanes_;
    if (lanes->empty()) {
        const QString text = placeholderText();
        const QFontMetricsF metrics(RetroTheme::placeholder());
        const double top = (H - metrics.height()) / 2;
        painter.setFont(RetroTheme::placeholder());
        painter.setPen(inkAt(0.35));
        painter.drawText(QPointF((W - metrics.horizontalAdvance(text)) / 2, top + metrics.ascent()), text);
        return;
    }

    const double laneLeft = frame.left() + labelColumn + labelGap;
    const double laneWidth = std::max(frame.right() - laneLeft - 6, 1.0);

    QPainterPath grid;
    for (int k = 1; k <= 9; ++k) {
        const double x = laneLeft + laneWidth * k / 10;
        grid.moveTo(x, frame.top());
        grid.lineTo(x, frame.bottom());
    }
    painter.strokePath(grid, inkPen(0.16, 0.5));

    // Lanes are placed by their bottom edge measured upwards from the bottom of the view (lane 0
    // lies highest); `top` mirrors that into the widget's top-down coordinates.
    const double frameTopUp = H - frame.top();
    const double frameBottomUp = H - frame.bottom();
    const QFont& labelFont = RetroTheme::laneLabel();
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    for (std::size_t j = 0; j < lanes->size(); ++j) {
        const double yUp = frameTopUp - 4 - lanePitch * double(j + 1);
        if (yUp < frameBottomUp + 2) {
            break;
        }
        const double top = H - yUp - laneHeight;
        const MIDITrackPhraseLane& lane = (*lanes)[j];

        painter.setPen(inkAt(0.55));
        painter.drawText(QPointF(frame.left() + 3, H - (yUp + 1) - labelMetrics.descent()),
                         QString::fromStdString(lane.label));

        if (lane.phrases.empty()) {
            painter.fillRect(QRectF(laneLeft, top, laneWidth, laneHeight), inkAt(0.12));
            continue;
        }
        const QColor fill = inkAt(j % 2 == 0 ? 0.82 : 0.52);
        for (const auto& [start, end] : lane.phrases) {
            const double s = unitClamp(start);
            const double e = std::min(std::isnan(end) ? s : std::max(end, s), 1.0);
            QPainterPath bar;
            bar.addRoundedRect(
                QRectF(laneLeft + laneWidth * s, top, std::max(laneWidth * (e - s), 2.0), laneHeight), 2, 2);
            painter.fillPath(bar, fill);
        }
    }

    const double x = laneLeft + laneWidth * unitClamp(progress_);
    painter.setPen(inkPen(1, 1.5));
    painter.drawLine(QPointF(x, frame.bottom()), QPointF(x, frame.top()));
    QPainterPath dot;
    dot.addEllipse(QRectF(x - 3.5, H - (frameTopUp - 8) - 7, 7, 7));
    painter.fillPath(dot, RetroTheme::ink());
}

} // namespace parvel
