#include "app/ParvelWindowPlacementStore.h"

#include "platform/ParvelUserDefaults.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace parvel {

namespace {

std::string number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A cursor over the text form; every step answers false once the text does not match.
class Reader {
public:
    explicit Reader(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool symbol(char c) {
        skipBlanks();
        if (at_ == end_ || *at_ != c) {
            return false;
        }
        ++at_;
        return true;
    }

    bool number(double& value) {
        skipBlanks();
        // from_chars takes no leading '+'.
        if (at_ != end_ && *at_ == '+') {
            ++at_;
        }
        const auto result = std::from_chars(at_, end_, value);
        if (result.ec != std::errc() || !std::isfinite(value)) {
            return false;
        }
        at_ = result.ptr;
        return true;
    }

    bool atEnd() {
        skipBlanks();
        return at_ == end_;
    }

private:
    void skipBlanks() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) {
            ++at_;
        }
    }

    const char* at_;
    const char* end_;
};

} // namespace

void ParvelWindowPlacementStore::save(const QRectF& frame) {
    if (isUsable(frame)) {
        defaults_->setString(frameKey, text(frame));
    }
}

QRectF ParvelWindowPlacementStore::launchFrame(const QSizeF& windowSize) const {
    return launchFrame(windowSize, screenVisibleFrames());
}

QRectF ParvelWindowPlacementStore::launchFrame(const QSizeF& windowSize,
                                               const std::vector<QRectF>& visibleFrames) const {
    if (const auto saved = savedFrame(windowSize)) {
        return clamped(*saved, visibleFrames);
    }
    return centeredFrame(windowSize, visibleFrames);
}

std::optional<QRectF> ParvelWindowPlacementStore::savedFrame(const QSizeF& windowSize) const {
    const auto stored = defaults_->stringForKey(frameKey);
    if (!stored) {
        return std::nullopt;
    }
    const QRectF frame = rect(*stored);
    if (!isUsable(frame)) {
        return std::nullopt;
    }
    return QRectF(frame.topLeft(), windowSize);
}

bool ParvelWindowPlacementStore::isUsable(const QRectF& frame) {
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width()) &&
           std::isfinite(frame.height()) && frame.width() > 0 && frame.height() > 0;
}

std::optional<QRectF> ParvelWindowPlacementStore::bestVisibleFrame(const QRectF& frame,
                                                                   const std::vector<QRectF>& visibleFrames) {
    std::vector<QRectF> kept;
    std::copy_if(visibleFrames.begin(), visibleFrames.end(), std::back_inserter(kept), isUsable);
    if (kept.empty()) {
        return std::nullopt;
    }
    const auto minX = [](const QRectF& r) { return r.x(); };
    const auto maxX = [](const QRectF& r) { return r.x() + r.width(); };
    const auto minY = [](const QRectF& r) { return r.y(); };
    const auto maxY = [](const QRectF& r) { return r.y() + r.height(); };
    for (const QRectF& visible : kept) {
        if (minX(frame) >= minX(visible) && maxX(frame) <= maxX(visible) && minY(frame) >= minY(visible) &&
            maxY(frame) <= maxY(visible)) {
            return visible;
        }
    }
    const QRectF* best = nullptr;
    double bestArea = 0;
    for (const QRectF& visible : kept) {
        const double width = std::min(maxX(frame), maxX(visible)) - std::max(minX(frame), minX(visible));
        const double height = std::min(maxY(frame), maxY(visible)) - std::max(minY(frame), minY(visible));
        const double area = width > 0 && height > 0 ? width * height : 0;
        if (!best || area > bestArea) {
            best = &visible;
            bestArea = area;
        }
    }
    return bestArea > 0 ? *best : kept.front();
}

QRectF ParvelWindowPlacementStore::clamped(const QRectF& frame, const std::vector<QRectF>& visibleFrames) {
    if (!isUsable(frame)) {
        return frame;
    }
    const auto visible = bestVisibleFrame(frame, visibleFrames);
    if (!visible) {
        return frame;
    }
    const double x = clamped(frame.x(), visible->x(), visible->x() + visible->width() - frame.width());
    const double y = clamped(frame.y(), visible->y(), visible->y() + visible->height() - frame.height());
    return {x, y, frame.width(), frame.height()};
}

double ParvelWindowPlacementStore::clamped(double value, double min, double max) {
    if (min > max) {
        return min + (max - min) * 0.5;
    }
    return std::min(std::max(value, min), max);
}

QRectF ParvelWindowPlacementStore::centeredFrame(const QSizeF& size,
                                                 const std::vector<QRectF>& visibleFrames) {
    const auto first = std::find_if(visibleFrames.begin(), visibleFrames.end(), isUsable);
    if (first == visibleFrames.end()) {
        return {QPointF(0, 0), size};
    }
    const QPointF centre = first->center();
    return {centre.x() - size.width() * 0.5, centre.y() - size.height() * 0.5, size.width(), size.height()};
}

std::vector<QRectF> ParvelWindowPlacementStore::screenVisibleFrames() {
    std::vector<QRectF> frames;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        frames.emplace_back(primary->availableGeometry());
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            frames.emplace_back(screen->availableGeometry());
        }
    }
    return frames;
}

std::string ParvelWindowPlacementStore::text(const QRectF& frame) {
    return "{{" + number(frame.x()) + ", " + number(frame.y()) + "}, {" + number(frame.width()) + ", " +
           number(frame.height()) + "}}";
}

QRectF ParvelWindowPlacementStore::rect(const std::string& text) {
    Reader reader(text);
    double x = 0, y = 0, width = 0, height = 0;
    const bool parsed = reader.symbol('{') && reader.symbol('{') && reader.number(x) && reader.symbol(',') &&
                        reader.number(y) && reader.symbol('}') && reader.symbol(',') && reader.symbol('{') &&
                        reader.number(width) && reader.symbol(',') && reader.number(height) &&
                        reader.symbol('}') && reader.symbol('}') && reader.atEnd();
    return parsed ? QRectF(x, y, width, height) : QRectF();
}

} // namespace parvel
