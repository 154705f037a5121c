#pragma once

#include "app/ParvelMainContent.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace parvel::testing {

// Records what the application asks of the main window's content.
class FakeMainContent : public ParvelMainContent {
public:
    explicit FakeMainContent(std::vector<std::string>& calls) : calls_(calls) {}
    ~FakeMainContent() override {
        if (view_ && !view_->parent()) {
            delete view_.data();
        }
    }
    FakeMainContent(const FakeMainContent&) = delete;
    FakeMainContent& operator=(const FakeMainContent&) = delete;

    QWidget* view() override { return view_.data(); }
    void load(const std::filesystem::path& url) override { calls_.push_back("load " + url.string()); }
    void openFile() override { calls_.push_back("openFile"); }
    void playPause() override { calls_.push_back("playPause"); }
    void rtz() override { calls_.push_back("rtz"); }
    void stop() override { calls_.push_back("stop"); }

private:
    std::vector<std::string>& calls_;
    // Its own until a window takes it into its tree.
    QPointer<QWidget> view_ = new QWidget;
};

} // namespace parvel::testing
