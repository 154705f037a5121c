#pragma once

#include <QWidget>

namespace parvel {

// The raised panel: a panel-coloured face with a 1-pixel ink outline along its inner edge.
class RetroPanelView : public QWidget {
    Q_OBJECT
public:
    explicit RetroPanelView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace parvel
