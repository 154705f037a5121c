#pragma once

#include <QLabel>

#include <optional>

namespace parvel {

// One line of ink text on a clear background. A text wider than the label is elided (at the tail unless
// told otherwise) instead of widening it, so a long text never pushes its neighbours.
class RetroLabel : public QLabel {
    Q_OBJECT
public:
    // Without a font the label uses RetroTheme::mono().
    explicit RetroLabel(const QString& text, const std::optional<QFont>& font = std::nullopt,
                        Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

    // The full text; QLabel::text() is what is shown, possibly elided. These hide QLabel's own.
    [[nodiscard]] QString text() const { return fullText_; }
    void setText(const QString& text);

    [[nodiscard]] Qt::TextElideMode elideMode() const { return elideMode_; }
    void setElideMode(Qt::TextElideMode mode);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

} // namespace parvel
