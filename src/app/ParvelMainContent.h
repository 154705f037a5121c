#pragma once

#include <filesystem>

class QWidget;

namespace parvel {

// What the application needs of the main window's content controller. The menus' Open, Play/Pause,
// Return to Zero and Stop land here while the main window is active.
class ParvelMainContent {
public:
    virtual ~ParvelMainContent() = default;

    // The window's content, 480 × 480 pixels. The window that shows it takes it into its tree; until
    // then it is the controller's.
    virtual QWidget* view() = 0;
    // Starts loading the file and returns at once; the content reports the outcome itself.
    virtual void load(const std::filesystem::path& url) = 0;
    virtual void openFile() = 0;
    virtual void playPause() = 0;
    virtual void rtz() = 0;
    virtual void stop() = 0;
};

} // namespace parvel
