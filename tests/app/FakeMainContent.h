#pragma once

#include "app/ParvelMainContent.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace parvel::testing {

// Records what the application asks of the main window's content.
class FakeMainContent : public ParvelMainContent {
public:
    explicit FakeMainContent(std::vector<std::string>& calls) : calls_(calls) {}

    QWidget* view() override { return view_.get(); }
    void load(const std::filesystem::path& url) override { calls_.push_back("load " + url.string()); }
    void openFile() override { calls_.push_back("openFile"); }
    void playPause() override { calls_.push_back("playPause"); }
    void rtz() override { calls_.push_back("rtz"); }
    void stop() override { calls_.push_back("stop"); }

private:
    std::vector<std::string>& calls_;
    std::unique_ptr<QWidget> view_ = std::make_unique<QWidget>();
};

} // namespace parvel::testing
