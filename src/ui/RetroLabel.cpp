#include "ui/RetroLabel.h"

#include "ui/RetroAccessibility.h"
#include "ui/RetroTheme.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>

namespace parvel {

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
    elide();
}

void RetroLabel::setText(const QString& text) {
    if (text == fullText_) {
        return;
    }
    fullText_ = text;
    elide();
    updateGeometry();
    // The accessible name is the whole text, which changes also where the shortened one does not.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void RetroLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    elide();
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

void RetroLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void RetroLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void RetroLabel::elide() {
    const QString shown =
        QFontMetrics(font()).elidedText(fullText_, elideMode_, std::max(0, contentsRect().width()));
    if (shown != QLabel::text()) {
        QLabel::setText(shown);
    }
    // A shortened text can still be read in full.
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

} // namespace parvel
