#pragma once

#include <QLabel>

#include <optional>

namespace parvel {

// One line of ink text on a clear background. A text wider than the label never widens it, so it never
// pushes its neighbours: it is drawn in a smaller size of the same font first, down to about 60 % of the
// label's size, and elided (at the tail unless told otherwise) only when even that is too wide. A text
// that does not fit at the label's own size can be read whole in the tooltip.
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

    // The font the shown text is drawn in: font() when the text fits, else a smaller size of it.
    [[nodiscard]] const QFont& shownFont() const { return shownFont_; }
    // The smallest size the label steps down to before it elides.
    [[nodiscard]] static QFont smallestFont(const QFont& font);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    QString fullText_;
    QFont shownFont_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    bool sized_ = false; // given a size, or resized once
};

} // namespace parvel
