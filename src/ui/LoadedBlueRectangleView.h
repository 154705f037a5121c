#pragma once

#include <QWidget>

namespace parvel {

// The module zone's loaded indicator: nothing while empty, a fill 1 pixel inside its edges once loaded.
class LoadedBlueRectangleView : public QWidget {
    Q_OBJECT
public:
    explicit LoadedBlueRectangleView(QWidget* parent = nullptr);

    [[nodiscard]] bool isLoaded() const { return loaded_; }
    void setLoaded(bool loaded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool loaded_ = false;
};

} // namespace parvel
