#pragma once

#include "ui/RetroTheme.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace parvel::test {

// The widget drawn at `size` into an image at scale 1.
inline QImage renderView(QWidget& view, QSize size) {
    view.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    view.render(&image);
    return image;
}

// `base` covered by ink (black) at `alpha`.
inline QRgb inkOver(QRgb base, double alpha) {
    const auto channel = [alpha](int value) { return int(std::lround(value * (1 - alpha))); };
    return qRgb(channel(qRed(base)), channel(qGreen(base)), channel(qBlue(base)));
}

inline QRgb paperRgb() {
    return RetroTheme::paper().rgb();
}
inline QRgb inkOnPaper(double alpha) {
    return inkOver(paperRgb(), alpha);
}

// Equal within `tolerance` on each colour channel (antialiasing and 8-bit blending round).
inline ::testing::AssertionResult rgbNear(QRgb actual, QRgb expected, int tolerance = 2) {
    const bool near = std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
                      std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
                      std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
    if (near) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel #" << std::hex << (actual & 0xffffff) << " expected #" << (expected & 0xffffff);
}

inline QRgb pixelAt(const QImage& image, double x, double y) {
    return image.pixel(int(std::floor(x)), int(std::floor(y)));
}

} // namespace parvel::test

namespace parvel {

// Short names for the probes in every pixel test.
using test::inkOnPaper;
using test::paperRgb;
using test::pixelAt;
using test::rgbNear;

} // namespace parvel
