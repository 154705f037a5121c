#pragma once

#include <QColor>
#include <QPen>

namespace parvel {

// The pen of every outline of the face: butt caps and mitred joins, drawn aliased. An aliased Qt stroke
// of width 1 along a whole-pixel line covers the pixel right of and below that line, so outlines are crisp.
inline QPen retroPen(const QColor& colour, qreal width = 1) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace parvel
