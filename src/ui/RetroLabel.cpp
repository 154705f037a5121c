#include "ui/RetroLabel.h"

#include "ui/RetroAccessibility.h"
#include "ui/RetroTheme.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace parvel {

namespace {

// The face's fonts are sized in pixels; a font sized in points steps in points.
double sizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QFont resized(QFont font, double size) {
    if (font.pixelSize() > 0) {
        font.setPixelSize(static_cast<int>(size));
    } else {
        font.setPointSizeF(size);
    }
    return font;
}

} // namespace

RetroLabel::RetroLabel(const QString& text, const std::optional<QFont>& font, Qt::Alignment alignment,
                       QWidget* parent)
    : QLabel(parent), fullText_(text) {
    RetroAccessibility::install();
    setFont(font.value_or(RetroTheme::mono()));
    setAlignment(alignment);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, RetroTheme::ink());
    setPalette(palette);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fit();
}

QFont RetroLabel::smallestFont(const QFont& font) {
    return resized(font, std::max(1.0, std::round(sizeOf(font) * 0.6)));
}

void RetroLabel::setText(const QString& text) {
    if (text == fullText_) {
        return;
    }
    fullText_ = text;
    fit();
    updateGeometry();
    // The accessible name is the whole text, which changes also where the shortened one does not.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void RetroLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    fit();
}

QSize RetroLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(fullText_) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize RetroLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

bool RetroLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty()) {
        // The tip belongs to the window, not to the label: a tip parented to a label that draws through a
        // graphics effect (the blue shadow) can come up as a black box. Shown this way it is the
        // application's ordinary tip, whatever this label's palette or effect.
        const auto* help = static_cast<QHelpEvent*>(event);
        QWidget* owner = window();
        QToolTip::showText(help->globalPos(), toolTip(), owner, QRect(mapTo(owner, QPoint(0, 0)), size()),
                           toolTipDuration());
        return true;
    }
    return QLabel::event(event);
}

void RetroLabel::paintEvent(QPaintEvent* event) {
    if (shownFont_ == font()) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel draws a plain text, in the smaller font.
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(shownFont_);
    const QString shown = QLabel::text();
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, alignment())) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    const int inset = margin();
    style()->drawItemText(&painter, contentsRect().adjusted(inset, inset, -inset, -inset), flags, palette(),
                          isEnabled(), shown, foregroundRole());
}

void RetroLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    sized_ = true;
    fit();
}

void RetroLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fit();
    }
}

void RetroLabel::fit() {
    // Until the label is given a size (or gets its first resize event, which comes before it shows),
    // its width is a placeholder: stepping down through the sizes for it would load a font for each
    // size for nothing.
    sized_ = sized_ || testAttribute(Qt::WA_Resized);
    if (!sized_) {
        shownFont_ = font();
        QLabel::setText(fullText_);
        setToolTip(QString());
        return;
    }
    const int width = std::max(0, contentsRect().width());
    const QFont& own = font();
    const auto shownIn = [this, width](const QFont& font) {
        return QFontMetrics(font).elidedText(fullText_, elideMode_, width);
    };
    QFont chosen = own;
    QString shown = shownIn(own);
    if (shown != fullText_) {
        const double smallest = sizeOf(smallestFont(own));
        for (double size = sizeOf(own) - 1; size >= smallest; --size) {
            chosen = resized(own, size);
            shown = shownIn(chosen);
            if (shown == fullText_) {
                break;
            }
        }
    }
    const bool fontChanged = chosen != shownFont_;
    shownFont_ = chosen;
    if (shown != QLabel::text()) {
        QLabel::setText(shown);
    } else if (fontChanged) {
        update();
    }
    // A text drawn smaller or shortened can still be read in full at the label's own size.
    setToolTip(chosen == own && shown == fullText_ ? QString() : fullText_);
}

} // namespace parvel
