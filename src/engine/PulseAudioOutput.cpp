#include "engine/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parvel {

namespace {

// 2048 frames (46 ms at 44.1 kHz) in the server's buffer, asked for in pieces of about 512.
constexpr std::uint32_t bufferFrames = 2048;
constexpr std::uint32_t requestFrames = 512;
constexpr std::size_t scratchFrames = 4096;
constexpr pa_usec_t connectTimeout = 2 * PA_USEC_PER_SEC;
constexpr std::size_t frameBytes = 2 * sizeof(float);

bool isGood(pa_context_state_t state) {
    return PA_CONTEXT_IS_GOOD(state);
}
bool isGood(pa_stream_state_t state) {
    return PA_STREAM_IS_GOOD(state);
}

class PulseAudioOutput final : public AudioOutput {
public:
    PulseAudioOutput(SampleRate rate, AudioRenderer& renderer)
        : rate_(rate), renderer_(renderer), left_(scratchFrames), right_(scratchFrames) {}

    ~PulseAudioOutput() override {
        if (!loop_) {
            return;
        }
        // Stopping joins the client thread without a word to the server, so a dead or stuck server
        // cannot hold this up.
        pa_threaded_mainloop_stop(loop_);
        if (stream_) {
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }

    bool open(const AudioClientIdentity& identity, std::string& failure) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) {
            failure = "could not start its client thread";
            return false;
        }
        pa_proplist* client = pa_proplist_new();
        pa_proplist_sets(client, PA_PROP_APPLICATION_NAME, identity.applicationName.c_str());
        if (!identity.applicationId.empty()) {
            pa_proplist_sets(client, PA_PROP_APPLICATION_ID, identity.applicationId.c_str());
        }
        pa_proplist_sets(client, PA_PROP_APPLICATION_ICON_NAME, identity.iconName.c_str());
        pa_proplist_sets(client, PA_PROP_MEDIA_ROLE, "music");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_),
                                                identity.applicationName.c_str(), client);
        pa_proplist_free(client);
        if (!context_) {
            failure = "could not make a client";
            return false;
        }
        pa_context_set_state_callback(context_, &PulseAudioOutput::contextChanged, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            failure = pa_strerror(pa_context_errno(context_));
            return false;
        }
        if (pa_threaded_mainloop_start(loop_) < 0) {
            failure = "could not start its client thread";
            return false;
        }

        pa_threaded_mainloop_lock(loop_);
        const bool opened = connect(identity, failure);
        pa_threaded_mainloop_unlock(loop_);
        return opened;
    }

    const std::string& name() const override { return name_; }
    bool hasFailed() const override { return failed_.load(std::memory_order_acquire); }
    std::string failure() const override {
        std::lock_guard lock(failureMutex_);
        return failure_;
    }

    void setMediaName(const std::string& mediaName) override {
        pa_threaded_mainloop_lock(loop_);
        if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            pa_proplist* properties = pa_proplist_new();
            pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName.c_str());
            if (pa_operation* operation =
                    pa_stream_proplist_update(stream_, PA_UPDATE_REPLACE, properties, nullptr, nullptr)) {
                pa_operation_unref(operation);
            }
            pa_proplist_free(properties);
        }
        pa_threaded_mainloop_unlock(loop_);
    }

private:
    // Under the loop's lock.
    bool connect(const AudioClientIdentity& identity, std::string& failure) {
        pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + connectTimeout,
                                                     &PulseAudioOutput::timedOut, this);
        const auto giveUp = [&](std::string why) {
            failure = std::move(why);
            if (timer) {
                pa_threaded_mainloop_get_api(loop_)->time_free(timer);
            }
            return false;
        };
        if (auto why = awaitReady([this] { return pa_context_get_state(context_); }, PA_CONTEXT_READY,
                                  "the sound server did not answer")) {
            return giveUp(*std::move(why));
        }

        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate_.hertz), 2};
        pa_proplist* properties = pa_proplist_new();
        const std::string& mediaName =
            identity.mediaName.empty() ? identity.applicationName : identity.mediaName;
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName.c_str());
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, identity.iconName.c_str());
        stream_ = pa_stream_new_with_proplist(context_, mediaName.c_str(), &spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!stream_) {
            return giveUp(pa_strerror(pa_context_errno(context_)));
        }
        pa_stream_set_state_callback(stream_, &PulseAudioOutput::streamChanged, this);
        pa_stream_set_write_callback(stream_, &PulseAudioOutput::writeRequested, this);
        pa_buffer_attr buffer{};
        buffer.maxlength = static_cast<std::uint32_t>(-1);
        buffer.tlength = static_cast<std::uint32_t>(bufferFrames * frameBytes);
        buffer.prebuf = static_cast<std::uint32_t>(-1);
        buffer.minreq = static_cast<std::uint32_t>(requestFrames * frameBytes);
        buffer.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0) {
            return giveUp(pa_strerror(pa_context_errno(context_)));
        }
        if (auto why = awaitReady([this] { return pa_stream_get_state(stream_); }, PA_STREAM_READY,
                                  "the sound server did not open the stream")) {
            return giveUp(*std::move(why));
        }
        if (timer) {
            pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        }
        return true;
    }

    // Under the loop's lock: waits until `state()` is `ready`; the reason when it goes bad or the timer
    // fires first.
    template <typename State>
    std::optional<std::string> awaitReady(State state, decltype(state()) ready, const char* unanswered) {
        for (;;) {
            const auto now = state();
            if (now == ready) {
                return std::nullopt;
            }
            if (!isGood(now)) {
                return pa_strerror(pa_context_errno(context_));
            }
            if (timedOut_) {
                return unanswered;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    void fail(const char* why) {
        if (failed_.load(std::memory_order_relaxed)) {
            return;
        }
        {
            std::lock_guard lock(failureMutex_);
            failure_ = why;
        }
        failed_.store(true, std::memory_order_release);
    }

    static void contextChanged(pa_context* context, void* data) {
        auto* self = static_cast<PulseAudioOutput*>(data);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            self->fail(pa_strerror(pa_context_errno(context)));
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void streamChanged(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseAudioOutput*>(data);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            self->fail(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void timedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* self = static_cast<PulseAudioOutput*>(data);
        self->timedOut_ = true;
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void writeRequested(pa_stream* stream, std::size_t bytes, void* data) {
        static_cast<PulseAudioOutput*>(data)->write(stream, bytes);
    }

    void write(pa_stream* stream, std::size_t bytes) {
        while (bytes >= frameBytes && !hasFailed()) {
            void* buffer = nullptr;
            std::size_t size = bytes;
            if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer || size < frameBytes) {
                return;
            }
            const std::size_t frames = std::min({size, bytes}) / frameBytes;
            const std::size_t chunk = std::min(frames, scratchFrames);
            std::fill_n(left_.begin(), chunk, 0.0f);
            std::fill_n(right_.begin(), chunk, 0.0f);
            renderer_.renderAudio(static_cast<int>(chunk), left_.data(), right_.data());
            auto* out = static_cast<float*>(buffer);
            for (std::size_t i = 0; i < chunk; ++i) {
                out[2 * i] = left_[i];
                out[2 * i + 1] = right_[i];
            }
            if (pa_stream_write(stream, buffer, chunk * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                return;
            }
            bytes -= chunk * frameBytes;
        }
    }

    std::string name_{pulseAudioOutputName};
    SampleRate rate_;
    AudioRenderer& renderer_;
    std::vector<float> left_, right_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool timedOut_ = false; // under the loop's lock
    std::atomic<bool> failed_{false};
    mutable std::mutex failureMutex_;
    std::string failure_;
};

} // namespace

std::unique_ptr<AudioOutput> openPulseAudioOutput(SampleRate rate, AudioRenderer& renderer,
                                                  const AudioClientIdentity& identity, std::string& failure) {
    auto output = std::make_unique<PulseAudioOutput>(rate, renderer);
    if (!output->open(identity, failure)) {
        return nullptr;
    }
    return output;
}

} // namespace parvel
