#pragma once

#include "app/ParvelMainContent.h"

#include <memory>

class QLabel;

namespace parvel {

// Stands in for the main view controller: it names the last file it was asked to load.
class PlaceholderMainContent : public ParvelMainContent {
public:
    PlaceholderMainContent();
    ~PlaceholderMainContent() override;

    QWidget* view() override;
    void load(const std::filesystem::path& url) override;
    void openFile() override {}
    void playPause() override {}
    void rtz() override {}
    void stop() override {}

private:
    std::unique_ptr<QWidget> view_;
    QLabel* label_;
};

} // namespace parvel
