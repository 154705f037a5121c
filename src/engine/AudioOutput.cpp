#include "engine/AudioOutput.h"

#include "engine/PulseAudioOutput.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace parvel {

namespace {

// About 46 ms of buffering at 44.1 kHz: short enough that seeking and stopping feel immediate, long
// enough not to underrun on a busy desktop.
constexpr int periodFrames = 512;
constexpr int periodCount = 4;

class DriverOutput final : public AudioOutput {
public:
    DriverOutput(std::string name, AudioRenderer& renderer) : name_(std::move(name)), renderer_(renderer) {}
    ~DriverOutput() override {
        if (driver_) {
            delete_fluid_audio_driver(driver_);
        }
    }

    bool open(fluid_settings_t* settings) {
        fluid_settings_setstr(settings, "audio.driver", name_.c_str());
        fluid_settings_setint(settings, "audio.period-size", periodFrames);
        fluid_settings_setint(settings, "audio.periods", periodCount);
        driver_ = new_fluid_audio_driver2(settings, &DriverOutput::callback, this);
        return driver_ != nullptr;
    }

    const std::string& name() const override { return name_; }

private:
    static int callback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
        auto* self = static_cast<DriverOutput*>(data);
        const auto bytes = static_cast<std::size_t>(std::max(len, 0)) * sizeof(float);
        for (int i = 0; i < nfx; ++i) {
            if (fx[i]) {
                std::memset(fx[i], 0, bytes);
            }
        }
        for (int i = 0; i < nout; ++i) {
            if (out[i]) {
                std::memset(out[i], 0, bytes);
            }
        }
        if (nout >= 2 && out[0] && out[1]) {
            self->renderer_.renderAudio(len, out[0], out[1]);
        }
        return FLUID_OK;
    }

    std::string name_;
    AudioRenderer& renderer_;
    fluid_audio_driver_t* driver_ = nullptr;
};

class SilentOutput final : public AudioOutput {
public:
    SilentOutput(SampleRate rate, AudioRenderer& renderer)
        : thread_([this, rate, &renderer] { run(rate, renderer); }) {}
    ~SilentOutput() override {
        stopping_.store(true, std::memory_order_relaxed);
        thread_.join();
    }
    const std::string& name() const override { return name_; }

private:
    void run(SampleRate rate, AudioRenderer& renderer) {
        constexpr int period = periodFrames;
        std::vector<float> left(period), right(period);
        const auto periodDuration = std::chrono::duration<double>(static_cast<double>(period) / rate.hertz);
        auto next = std::chrono::steady_clock::now();
        while (!stopping_.load(std::memory_order_relaxed)) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            renderer.renderAudio(period, left.data(), right.data());
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(periodDuration);
            std::this_thread::sleep_until(next);
        }
    }

    std::string name_{silentOutputName};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<AudioOutput> openSilentAudioOutput(SampleRate rate, AudioRenderer& renderer) {
    return std::make_unique<SilentOutput>(rate, renderer);
}

OpenedAudioOutput openAudioOutput(fluid_settings_t* settings, std::string_view driver, SampleRate rate,
                                  AudioRenderer& renderer, const AudioClientIdentity& identity) {
    OpenedAudioOutput opened;
    std::vector<std::string> names;
    if (driver.empty()) {
        names = {std::string(pulseAudioOutputName), "alsa"};
    } else if (driver != silentOutputName) {
        names = {std::string(driver)};
    }
    for (const std::string& name : names) {
        if (name == pulseAudioOutputName) {
            std::string failure;
            if (auto output = openPulseAudioOutput(rate, renderer, identity, failure)) {
                opened.output = std::move(output);
                return opened;
            }
            if (!opened.failures.empty()) {
                opened.failures += "; ";
            }
            opened.failures.append(name).append(": ").append(failure);
            continue;
        }
        auto output = std::make_unique<DriverOutput>(name, renderer);
        if (output->open(settings)) {
            opened.output = std::move(output);
            return opened;
        }
        opened.failures += (opened.failures.empty() ? "" : "; ") + name + ": could not be opened";
    }
    opened.output = openSilentAudioOutput(rate, renderer);
    return opened;
}

} // namespace parvel
