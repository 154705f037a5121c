#pragma once

#include <QAbstractButton>

namespace parvel {

// A flat push button with a solid drop shadow 3 pixels right of and below its face. While held down on
// an enabled button the face moves 1 pixel towards the shadow. Clicks arrive as QAbstractButton::clicked;
// with the focus, Return and Enter click it too (the window may keep the space bar for itself).
class RetroButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int shadowOffset = 3;

    explicit RetroButton(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace parvel
