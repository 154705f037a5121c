#pragma once

#include <QWidget>

namespace parvel {

// The window's back plate: 480 x 480 of paper. Draws nothing of its own.
class ParvelRootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 480;
    explicit ParvelRootView(QWidget* parent = nullptr);
};

} // namespace parvel
