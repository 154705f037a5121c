#include "ui/SevenSegmentCounterView.h"

#include "ui/RetroAccessibility.h"
#include "ui/RetroTheme.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace parvel {
namespace {

// Drawing order of the segments.
enum class Segment : std::uint8_t { top, upperLeft, upperRight, middle, lowerLeft, lowerRight, bottom };

constexpr std::array<Segment, 7> allSegments = {Segment::top,    Segment::upperLeft, Segment::upperRight,
                                                Segment::middle, Segment::lowerLeft, Segment::lowerRight,
                                                Segment::bottom};

constexpr std::uint8_t bit(Segment segment) {
    return std::uint8_t(1u << static_cast<unsigned>(segment));
}

constexpr std::uint8_t bits(std::initializer_list<Segment> segments) {
    std::uint8_t result = 0;
    for (Segment segment : segments) {
        result |= bit(segment);
    }
    return result;
}

using enum Segment;
// Lit segments of "0" to "9".
constexpr std::array<std::uint8_t, 10> litSegments = {
    bits({top, upperLeft, upperRight, lowerLeft, lowerRight, bottom}),
    bits({upperRight, lowerRight}),
    bits({top, upperRight, middle, lowerLeft, bottom}),
    bits({top, upperRight, middle, lowerRight, bottom}),
    bits({upperLeft, upperRight, middle, lowerRight}),
    bits({top, upperLeft, middle, lowerRight, bottom}),
    bits({top, upperLeft, middle, lowerLeft, lowerRight, bottom}),
    bits({top, upperRight, lowerRight}),
    bits({top, upperLeft, upperRight, middle, lowerLeft, lowerRight, bottom}),
    bits({top, upperLeft, upperRight, middle, lowerRight, bottom}),
};

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The shapes are laid out with y growing upwards from the cell's bottom edge, as a display is
// usually described; `up` mirrors such a point into the widget's top-down coordinates.
class CellPainter {
public:
    CellPainter(QPainter& painter, const QRectF& cell) : painter_(painter), cell_(cell) {}

    [[nodiscard]] QPointF up(double x, double y) const { return {x, cell_.bottom() - y}; }

    void drawDigit(QChar character) const {
        const std::uint8_t lit = isDigit(character) ? litSegments[character.unicode() - u'0'] : 0;
        const QColor dim = withAlpha(RetroTheme::ink(), 0.1);
        for (Segment segment : allSegments) {
            painter_.fillPath(segmentPath(segment), (lit & bit(segment)) ? RetroTheme::ink() : dim);
        }
    }

    void drawPunctuation(QChar character) const {
        const double w = cell_.width();
        const double h = cell_.height();
        const double d = std::max(w * 0.28, 4.0);
        const double midX = w / 2;
        const double midY = h / 2;
        if (character == QLatin1Char(':')) {
            dot(midX - d / 2, midY + h * 0.18, d);
            dot(midX - d / 2, midY - h * 0.24, d);
        } else if (character == QLatin1Char('.')) {
            dot(midX - d / 2, 1, d);
        }
    }

private:
    static QColor withAlpha(QColor color, double alpha) {
        color.setAlphaF(float(alpha));
        return color;
    }

    // A filled circle whose bounding square has its lower-left corner at (x, y) in cell coordinates.
    void dot(double x, double y, double d) const {
        QPainterPath path;
        path.addEllipse(QRectF(up(cell_.left() + x, y + d), QSizeF(d, d)));
        painter_.fillPath(path, RetroTheme::ink());
    }

    [[nodiscard]] QPainterPath segmentPath(Segment segment) const {
        const double w = cell_.width();
        const double h = cell_.height();
        const double minX = cell_.left();
        const double maxX = cell_.right();
        const double minY = 0;
        const double maxY = h;
        const double midY = h / 2;
        const double t = std::max(w * 0.16, 4.0);
        const double k = t / 2;

        QPolygonF hexagon;
        switch (segment) {
        case top:
        case middle:
        case bottom: {
            const double x0 = minX + k;
            const double length = w - t;
            const double y0 = segment == top ? maxY - t : segment == middle ? midY - k : minY;
            hexagon << up(x0 + k, y0) << up(x0 + length - k, y0) << up(x0 + length, y0 + k)
                    << up(x0 + length - k, y0 + t) << up(x0 + k, y0 + t) << up(x0, y0 + k);
            break;
        }
        case upperLeft:
        case upperRight:
        case lowerLeft:
        case lowerRight: {
            const bool left = segment == upperLeft || segment == lowerLeft;
            const bool upper = segment == upperLeft || segment == upperRight;
            const double x0 = left ? minX : maxX - t;
            const double y0 = upper ? midY + k / 2 : minY + t;
            const double length = h / 2 - t;
            hexagon << up(x0, y0 + k) << up(x0 + k, y0) << up(x0 + t, y0 + k) << up(x0 + t, y0 + length - k)
                    << up(x0 + k, y0 + length) << up(x0, y0 + length - k);
            break;
        }
        }
        QPainterPath path;
        path.addPolygon(hexagon);
        path.closeSubpath();
        return path;
    }

    QPainter& painter_;
    QRectF cell_;
};

} // namespace

SevenSegmentCounterView::SevenSegmentCounterView(QWidget* parent) : QWidget(parent) {
    RetroAccessibility::install();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Time Counter"));
}

void SevenSegmentCounterView::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    QString old = std::exchange(text_, text);
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, text_);
        QAccessible::updateAccessibility(&event);
    }
}

SevenSegmentCounterView::RowLayout SevenSegmentCounterView::rowLayout(const QString& text, QSizeF size) {
    RowLayout layout;
    const double W = size.width();
    const double H = size.height();
    const auto n = double(text.size());
    if (text.isEmpty()) {
        return layout;
    }
    const double s = std::clamp(W / 110, 3.0, 6.0);
    double units = 0;
    for (QChar c : text) {
        units += isDigit(c) ? 1.0 : 0.36;
    }
    const double available = W - s * (n - 1) - 12;
    const double dw = std::clamp(std::max(available, 1.0) / std::max(units, 1.0), 14.0, 36.0);
    const double pw = std::max(dw * 0.36, 6.0);
    double rowWidth = 0;
    for (QChar c : text) {
        rowWidth += (isDigit(c) ? dw : pw) + s;
    }
    const double ch = std::min(dw * 1.95, H - 8);

    layout.spacing = s;
    layout.digitWidth = dw;
    layout.punctuationWidth = pw;
    layout.cellHeight = ch;
    // The row is centred both ways, so the mirrored cell top is at the same distance from the top
    // as the cell bottom is from the bottom.
    double x = W / 2 - (rowWidth - s) / 2;
    const double cellTop = H / 2 - ch / 2;
    for (QChar c : text) {
        const bool digit = isDigit(c);
        const double width = digit ? dw : pw;
        layout.cells.push_back({c, digit, QRectF(x, cellTop, width, ch)});
        x += width + s;
    }
    return layout;
}

void SevenSegmentCounterView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), RetroTheme::paper());
    for (const Cell& cell : rowLayout(text_, size()).cells) {
        const CellPainter cellPainter(painter, cell.rect);
        if (cell.isDigit) {
            cellPainter.drawDigit(cell.character);
        } else {
            cellPainter.drawPunctuation(cell.character);
        }
    }
}

} // namespace parvel
