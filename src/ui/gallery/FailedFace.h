#pragma once

#include "ui/MainViewController.h"

#include <QThreadPool>
#include <QWidget>

#include <filesystem>

namespace parvel::gallery {

// The whole face after one failed load, the player refusing every song with `playerError`. It owns the
// window's controller and, in its tree, the face; main thread only.
class FailedFace : public QWidget {
    Q_OBJECT

public:
    FailedFace(MIDIFilePlayerError playerError, const std::filesystem::path& file);

private:
    MainViewController::Options options();

    QThreadPool pool_;
    MainViewController controller_;
};

} // namespace parvel::gallery
