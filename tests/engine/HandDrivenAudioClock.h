#pragma once

#include "engine/AudioOutput.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace parvel::testing {

// An audio output whose render callback the test calls itself: the engine's audio thread is the test's
// thread, and the playhead moves by exactly the frames rendered. The engine may close the output and
// open a new one at any time; `render` then reaches whichever is open.
class HandDrivenAudioClock {
public:
    // For `PlaybackEngineOptions::openOutput`. The clock must outlive the engine.
    std::function<std::unique_ptr<AudioOutput>(AudioRenderer&)> opener() {
        return [this](AudioRenderer& renderer) { return std::make_unique<Output>(*this, renderer); };
    }

    // Calls the open output's renderer for `frames` frames, in callbacks of at most `period` frames.
    // False when no output is open.
    bool render(int frames, int period = 512) {
        std::lock_guard lock(mutex_);
        if (renderer_ == nullptr) {
            return false;
        }
        for (int done = 0; done < frames;) {
            const int chunk = std::min(period, frames - done);
            left_.assign(static_cast<std::size_t>(chunk), 0.0f);
            right_.assign(static_cast<std::size_t>(chunk), 0.0f);
            renderer_->renderAudio(chunk, left_.data(), right_.data());
            done += chunk;
        }
        return true;
    }

    bool isOpen() {
        std::lock_guard lock(mutex_);
        return renderer_ != nullptr;
    }

private:
    class Output final : public AudioOutput {
    public:
        Output(HandDrivenAudioClock& clock, AudioRenderer& renderer) : clock_(clock) {
            std::lock_guard lock(clock_.mutex_);
            clock_.renderer_ = &renderer;
        }
        ~Output() override {
            std::lock_guard lock(clock_.mutex_);
            clock_.renderer_ = nullptr;
        }
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        const std::string& name() const override { return name_; }

    private:
        HandDrivenAudioClock& clock_;
        std::string name_ = "hand-driven";
    };

    std::mutex mutex_;
    AudioRenderer* renderer_ = nullptr; // under mutex_
    std::vector<float> left_;
    std::vector<float> right_;
};

} // namespace parvel::testing
