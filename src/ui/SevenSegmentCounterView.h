#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

namespace parvel {

// The large time display: a short text as seven-segment digits, with the unlit segments faintly
// visible and round dots for ":" and ".". The row scales to the view and is centred in it. Its accessible
// name is "Time Counter"; its accessible text is the text shown.
class SevenSegmentCounterView : public QWidget {
    Q_OBJECT
public:
    // One character's cell, in the widget's own (top-down) coordinates.
    struct Cell {
        QChar character;
        bool isDigit = false;
        QRectF rect;
    };

    struct RowLayout {
        double spacing = 0;
        double digitWidth = 0;
        double punctuationWidth = 0;
        double cellHeight = 0;
        std::vector<Cell> cells;
    };

    explicit SevenSegmentCounterView(QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return text_; }
    void setText(const QString& text);

    // The row of cells `text` takes in a view of `size`.
    [[nodiscard]] static RowLayout rowLayout(const QString& text, QSizeF size);

    [[nodiscard]] QSize sizeHint() const override { return {230, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_ = QStringLiteral("00:00:00.00");
};

} // namespace parvel
