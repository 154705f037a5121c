#include "ui/MIDITrackBarsView.h"

#include "ui/RetroTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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
    return value > 0 ? std::min(value, 1.0) : 0.0;
}

// A phrase's end for a start already clamped: never before the start, at most 1.
double phraseEnd(double start, double end) {
    return end > start ? std::min(end, 1.0) : start;
}

constexpr double labelColumn = 22;
constexpr double labelGap = 4;

// Where things go in a view of `size`. The lanes are placed by their bottom edge measured upwards from
// the bottom of the view (lane 0 lies highest); `laneTop` mirrors that into top-down coordinates.
struct Layout {
    explicit Layout(QSize size)
        : H(size.height()), frame(QRectF(QRect(QPoint(0, 0), size)).adjusted(2, 2, -2, -2)),
          laneLeft(frame.left() + labelColumn + labelGap),
          laneWidth(std::max(frame.right() - laneLeft - 6, 1.0)), frameTopUp(H - frame.top()),
          frameBottomUp(H - frame.bottom()) {}

    // Lane j's bottom edge measured upwards; the lane fits while it is at least 2 above the frame's.
    [[nodiscard]] double laneBottomUp(std::size_t j) const {
        return frameTopUp - 4 - MIDITrackBarsView::lanePitch * double(j + 1);
    }
    [[nodiscard]] bool fits(std::size_t j) const { return laneBottomUp(j) >= frameBottomUp + 2; }
    [[nodiscard]] double laneTop(std::size_t j) const {
        return H - laneBottomUp(j) - MIDITrackBarsView::laneHeight;
    }

    double H;
    QRectF frame;
    double laneLeft;
    double laneWidth;
    double frameTopUp;
    double frameBottomUp;
};

// Other code in the process (Qt's drawing among it) can leave the upper halves of the vector registers
// in use, and on some processors every plain SSE instruction then waits on them: the merge below ran
// three times slower so. Its AVX build, chosen at load time where the processor has AVX, does not.
// Not under ThreadSanitizer: the choosing function runs while the program is relocated, before the
// sanitizer's run-time is set up, and its instrumented entry crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define ANY_VECTOR_STATE __attribute__((target_clones("avx", "default")))
#else
#define ANY_VECTOR_STATE
#endif

// A lane's bars: every phrase as a bar at least 2 wide, except that a phrase starting less than
// `resolution` after the previous one widens that one's bar instead. Bars thus start at least
// `resolution` apart and a lane holds at most its width in device pixels, plus one. Empty when the
// phrases are not in order of their starts.
ANY_VECTOR_STATE std::optional<std::vector<MIDITrackBarsView::Bar>>
mergedInOrder(const std::vector<std::pair<double, double>>& phrases, const Layout& layout,
              double resolution) {
    if (phrases.empty()) {
        return std::vector<MIDITrackBarsView::Bar>{};
    }
    // Filled by index: no call inside the loop, which runs millions of times for a large song.
    std::vector<MIDITrackBarsView::Bar> bars(std::size_t(layout.laneWidth / resolution) + 2);
    std::size_t count = 0;
    const double laneLeft = layout.laneLeft;
    const double laneWidth = layout.laneWidth;
    double openLeft = 0;
    double openWidth = 0;
    double lastLeft = 0;
    double lastStart = 0;
    bool isOpen = false;
    for (const auto& [start, end] : phrases) {
        const double s = unitClamp(start);
        if (s < lastStart) {
            return std::nullopt;
        }
        lastStart = s;
        const double left = laneLeft + laneWidth * s;
        const double width = std::max(laneWidth * (phraseEnd(s, end) - s), 2.0);
        if (isOpen && left - lastLeft < resolution) {
            openWidth = std::max(openWidth, left + width - openLeft);
        } else {
            if (isOpen) {
                bars[count++] = {openLeft, openWidth};
            }
            openLeft = left;
            openWidth = width;
            isOpen = true;
        }
        lastLeft = left;
    }
    bars[count++] = {openLeft, openWidth};
    bars.resize(count);
    return bars;
}

std::vector<MIDITrackBarsView::Bar> mergedBars(const std::vector<std::pair<double, double>>& phrases,
                                               const Layout& layout, double resolution) {
    // The analysis gives phrases in time order; anything else is put in order first.
    if (auto bars = mergedInOrder(phrases, layout, resolution)) {
        return std::move(*bars);
    }
    std::vector<std::pair<double, double>> sorted;
    sorted.reserve(phrases.size());
    for (const auto& [start, end] : phrases) {
        const double s = unitClamp(start);
        sorted.emplace_back(s, phraseEnd(s, end));
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return *mergedInOrder(sorted, layout, resolution);
}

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
    // The numbered lanes show only while there are no lanes.
    if (lanes_.empty()) {
        layOut();
        update();
    }
}

void MIDITrackBarsView::setLanes(std::vector<MIDITrackPhraseLane> lanes) {
    lanes_ = std::move(lanes);
    layOut();
    update();
}

void MIDITrackBarsView::setProgress(double progress) {
    const double before = cursorX(progress_);
    progress_ = progress;
    const double after = cursorX(progress_);
    // The placeholder has no cursor.
    if (after != before && !drawnLanes().empty()) {
        update(cursorRect(before));
        update(cursorRect(after));
    }
}

int MIDITrackBarsView::visibleLaneCapacity(double height) {
    return std::max(0, int(std::floor((height - 10) / lanePitch)));
}

QString MIDITrackBarsView::placeholderText() {
    return QStringLiteral("Load a MIDI file to see the timeline");
}

const std::vector<MIDITrackPhraseLane>& MIDITrackBarsView::drawnLanes() const {
    return lanes_.empty() ? numberedLanes_ : lanes_;
}

double MIDITrackBarsView::cursorX(double progress) const {
    const Layout layout(size());
    return layout.laneLeft + layout.laneWidth * unitClamp(progress);
}

QRect MIDITrackBarsView::cursorRect(double x) const {
    // The 7-wide dot is the cursor's widest part; one column more on each side for its antialiasing.
    const int left = int(std::floor(x - 3.5)) - 1;
    const int right = int(std::ceil(x + 3.5)) + 1;
    return {left, 0, right - left, height()};
}

void MIDITrackBarsView::layOut() {
    picture_ = QImage();
    laneBars_.clear();
    labels_.clear();
    const std::vector<MIDITrackPhraseLane>& lanes = drawnLanes();
    const Layout layout(size());
    const double resolution = 1 / devicePixelRatioF();
    const QFontMetricsF labelMetrics(RetroTheme::laneLabel());
    for (std::size_t j = 0; j < lanes.size() && layout.fits(j); ++j) {
        const MIDITrackPhraseLane& lane = lanes[j];
        laneBars_.push_back(mergedBars(lane.phrases, layout, resolution));
        const QString text = QString::fromStdString(lane.label);
        const QPointF origin(layout.frame.left() + 3,
                             layout.H - (layout.laneBottomUp(j) + 1) - labelMetrics.descent());
        const double right = origin.x() + std::max(labelMetrics.horizontalAdvance(text),
                                                   labelMetrics.boundingRect(text).right());
        const QRectF inked(QPointF(origin.x(), origin.y() - labelMetrics.ascent()),
                           QPointF(right, origin.y() + labelMetrics.descent()));
        labels_.push_back(
            {origin, text, inked.adjusted(-1, -1, 1, 1).toAlignedRect(), right + 1 > layout.laneLeft});
    }
}

void MIDITrackBarsView::paintPicture() {
    const double ratio = devicePixelRatioF();
    picture_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(ratio);
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout layout(size());
    painter.fillRect(rect(), RetroTheme::paper());

    painter.setPen(inkPen(1, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(layout.frame);

    QPainterPath grid;
    for (int k = 1; k <= 9; ++k) {
        const double x = layout.laneLeft + layout.laneWidth * k / 10;
        grid.moveTo(x, layout.frame.top());
        grid.lineTo(x, layout.frame.bottom());
    }
    painter.strokePath(grid, inkPen(0.16, 0.5));

    const std::vector<MIDITrackPhraseLane>& lanes = drawnLanes();
    painter.setFont(RetroTheme::laneLabel());
    for (std::size_t j = 0; j < laneBars_.size(); ++j) {
        const double top = layout.laneTop(j);
        if (labels_[j].runsUnderBars) {
            painter.setPen(inkAt(0.55));
            painter.drawText(labels_[j].origin, labels_[j].text);
        }
        if (lanes[j].phrases.empty()) {
            painter.fillRect(QRectF(layout.laneLeft, top, layout.laneWidth, laneHeight), inkAt(0.12));
            continue;
        }
        const QColor fill = inkAt(j % 2 == 0 ? 0.82 : 0.52);
        for (const Bar& bar : laneBars_[j]) {
            QPainterPath path;
            path.addRoundedRect(QRectF(bar.left, top, bar.width, laneHeight), 2, 2);
            painter.fillPath(path, fill);
        }
    }
}

bool MIDITrackBarsView::event(QEvent* event) {
    // On another screen a device pixel may have another size.
    if (event->type() == QEvent::ScreenChangeInternal) {
        layOut();
    }
    return QWidget::event(event);
}

void MIDITrackBarsView::resizeEvent(QResizeEvent* event) {
    layOut();
    QWidget::resizeEvent(event);
}

void MIDITrackBarsView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();

    if (drawnLanes().empty()) {
        painter.fillRect(rect(), RetroTheme::paper());
        painter.setPen(inkPen(1, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
        const QString text = placeholderText();
        const QFontMetricsF metrics(RetroTheme::placeholder());
        const double top = (H - metrics.height()) / 2;
        painter.setFont(RetroTheme::placeholder());
        painter.setPen(inkAt(0.35));
        painter.drawText(QPointF((W - metrics.horizontalAdvance(text)) / 2, top + metrics.ascent()), text);
        return;
    }

    if (picture_.isNull() || picture_.devicePixelRatio() != devicePixelRatioF()) {
        paintPicture();
    }
    // The picture is opaque: copied as it is, only where the view is repainted.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), picture_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Labels that fit their column touch nothing else, so they may come after the bars; drawn here as
    // the widget's own text, with its antialiasing.
    const QRegion& dirty = event->region();
    painter.setFont(RetroTheme::laneLabel());
    painter.setPen(inkAt(0.55));
    for (const Label& label : labels_) {
        if (!label.runsUnderBars && dirty.intersects(label.area)) {
            painter.drawText(label.origin, label.text);
        }
    }

    const Layout layout(size());
    const double x = cursorX(progress_);
    painter.setPen(inkPen(1, 1.5));
    painter.drawLine(QPointF(x, layout.frame.bottom()), QPointF(x, layout.frame.top()));
    QPainterPath dot;
    dot.addEllipse(QRectF(x - 3.5, H - (layout.frameTopUp - 8) - 7, 7, 7));
    painter.fillPath(dot, RetroTheme::ink());
}

} // namespace parvel
