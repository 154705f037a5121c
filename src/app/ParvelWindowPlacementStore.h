#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

namespace parvel {

class ParvelUserDefaults;

// Saves the main window's frame and picks the frame of a new window: the saved position pulled back onto
// the screen area that best matches it, or the centre of the first screen.
//
// Every rectangle is in Qt's global coordinates, y growing downwards, (x, y) the top-left corner. The
// choice treats both axes alike, so it works unchanged in these coordinates and nothing is converted; the
// saved text holds the same numbers.
class ParvelWindowPlacementStore {
public:
    static constexpr const char* frameKey = "ParvelMainWindowFrame";

    explicit ParvelWindowPlacementStore(ParvelUserDefaults& defaults) : defaults_(&defaults) {}

    // Stores the frame when it is usable; otherwise the stored value stays.
    void save(const QRectF& frame);
    [[nodiscard]] QRectF launchFrame(const QSizeF& windowSize) const;
    [[nodiscard]] QRectF launchFrame(const QSizeF& windowSize,
                                     const std::vector<QRectF>& visibleFrames) const;
    // The saved origin with the given size, when a usable frame is saved.
    [[nodiscard]] std::optional<QRectF> savedFrame(const QSizeF& windowSize) const;

    [[nodiscard]] static bool isUsable(const QRectF& frame);
    [[nodiscard]] static std::optional<QRectF> bestVisibleFrame(const QRectF& frame,
                                                                const std::vector<QRectF>& visibleFrames);
    [[nodiscard]] static QRectF clamped(const QRectF& frame, const std::vector<QRectF>& visibleFrames);
    // Centred between the bounds when they are the wrong way round (the window is larger than the area).
    [[nodiscard]] static double clamped(double value, double min, double max);
    [[nodiscard]] static QRectF centeredFrame(const QSizeF& size, const std::vector<QRectF>& visibleFrames);

    // Each screen's available area, the primary screen first.
    [[nodiscard]] static std::vector<QRectF> screenVisibleFrames();

    // The text form "{{x, y}, {width, height}}"; a text that does not parse reads as the zero rectangle.
    [[nodiscard]] static std::string text(const QRectF& frame);
    [[nodiscard]] static QRectF rect(const std::string& text);

private:
    ParvelUserDefaults* defaults_;
};

} // namespace parvel
