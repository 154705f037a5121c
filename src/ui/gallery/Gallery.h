#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace parvel::gallery {

// One picture: a view at its size in the window, in one state, on the colour that is behind it there.
struct GalleryShot {
    QString view;  // the file name's first half: VIEW-STATE.png
    QString state; // its second half
    QSize size;
    QColor backdrop;
    std::function<std::unique_ptr<QWidget>()> make;
    // Runs once the view is shown, for states reached by events (a hovering drag, a held mouse).
    std::function<void(QWidget&)> act = {};
};

class Gallery {
public:
    void add(GalleryShot shot) { shots_.push_back(std::move(shot)); }
    [[nodiscard]] const std::vector<GalleryShot>& shots() const { return shots_; }

private:
    std::vector<GalleryShot> shots_;
};

// The view drawn at scale 1 into an image of its size.
[[nodiscard]] QImage render(const GalleryShot& shot);

// All pictures in rows, each captioned with its file name.
[[nodiscard]] QImage contactSheet(const std::vector<std::pair<QString, QImage>>& pictures);

} // namespace parvel::gallery
