#include "engine/SynthLog.h"

#include "engine/RepeatedMessageFolder.h"

#include <fluidsynth.h>

#if defined(PARVEL_HAVE_ALSA)
#include <alsa/error.h>
#endif
#if defined(PARVEL_HAVE_GLIB)
#include <glib.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace parvel {

namespace {

std::mutex sinkMutex;
SynthLogSink& sink() {
    static SynthLogSink current;
    return current;
}

// A flood of alike messages reaches the sink as its first message and, this long after it at most
// (or at the next flush), one line with the count of the others.
constexpr std::chrono::seconds foldPeriod{1};

// Under sinkMutex, as is the time the current fold began.
RepeatedMessageFolder& folder() {
    static RepeatedMessageFolder current;
    return current;
}
std::chrono::steady_clock::time_point foldStarted;

// The count lines so far, and a fresh fold. Under sinkMutex, as is passFoldedIfDue.
void passFolded() {
    for (auto& line : folder().flush()) {
        if (sink()) {
            sink()(line.level, std::move(line.text));
        }
    }
    foldStarted = std::chrono::steady_clock::now();
}

void passFoldedIfDue() {
    if (std::chrono::steady_clock::now() - foldStarted >= foldPeriod) {
        passFolded();
    }
}

thread_local bool onRealTimeThread = false;

// A bounded queue for many producers and one consumer without locks (each slot carries a sequence
// number that tells whose turn it is), of fixed-size texts.
class QueuedMessages {
public:
    static constexpr std::size_t capacity = 128;
    static constexpr std::size_t textLength = 256;

    QueuedMessages() {
        for (std::size_t i = 0; i < capacity; ++i) {
            slots_[i].sequence.store(i, std::memory_order_relaxed);
        }
    }

    void push(SynthLogLevel level, const char* text) {
        std::size_t position = tail_.load(std::memory_order_relaxed);
        Slot* slot;
        for (;;) {
            slot = &slots_[position % capacity];
            const std::size_t sequence = slot->sequence.load(std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
            if (difference == 0) {
                if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    break;
                }
            } else if (difference < 0) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return;
            } else {
                position = tail_.load(std::memory_order_relaxed);
            }
        }
        slot->level = level;
        std::strncpy(slot->text.data(), text, textLength - 1);
        slot->text[textLength - 1] = '\0';
        slot->sequence.store(position + 1, std::memory_order_release);
    }

    // Consumer side, one thread at a time.
    template <typename Deliver> void drain(Deliver&& deliver) {
        for (;;) {
            Slot& slot = slots_[head_ % capacity];
            if (slot.sequence.load(std::memory_order_acquire) != head_ + 1) {
                break;
            }
            deliver(slot.level, std::string(slot.text.data()));
            slot.sequence.store(head_ + capacity, std::memory_order_release);
            ++head_;
        }
        if (const std::size_t dropped = dropped_.exchange(0, std::memory_order_relaxed)) {
            deliver(SynthLogLevel::warning,
                    std::to_string(dropped) + " messages from the audio thread were lost.");
        }
    }

private:
    struct Slot {
        std::atomic<std::size_t> sequence{0};
        SynthLogLevel level = SynthLogLevel::info;
        std::array<char, textLength> text{};
    };
    std::array<Slot, capacity> slots_;
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0; // under drainMutex
    std::atomic<std::size_t> dropped_{0};
};

QueuedMessages& queued() {
    static QueuedMessages messages;
    return messages;
}
std::mutex drainMutex;

void deliver(SynthLogLevel level, std::string message) {
    std::lock_guard lock(sinkMutex);
    if (!sink()) {
        return;
    }
    passFoldedIfDue();
    if (folder().admit(level, message)) {
        sink()(level, std::move(message));
    }
}

void dispatch(SynthLogLevel level, const char* message) {
    if (!message) {
        return;
    }
    if (onRealTimeThread) {
        queued().push(level, message);
    } else {
        deliver(level, message);
    }
}

SynthLogLevel levelOf(int level) {
    switch (level) {
    case FLUID_PANIC:
        return SynthLogLevel::panic;
    case FLUID_ERR:
        return SynthLogLevel::error;
    case FLUID_WARN:
        return SynthLogLevel::warning;
    case FLUID_INFO:
        return SynthLogLevel::info;
    default:
        return SynthLogLevel::debug;
    }
}

void route(int level, const char* message, void*) {
    dispatch(levelOf(level), message);
}

#if defined(PARVEL_HAVE_ALSA)
// The ALSA library prints its own errors (such as a missing sound card, while outputs are tried)
// straight to the standard error stream unless given a handler.
void routeAlsa(const char* file, int line, const char* function, int, const char* format, ...) {
    char text[512];
    std::va_list arguments;
    va_start(arguments, format);
    const int prefix = std::snprintf(text, sizeof text, "ALSA %s:%d (%s): ", file ? file : "", line,
                                     function ? function : "");
    if (prefix >= 0 && static_cast<std::size_t>(prefix) < sizeof text) {
        std::vsnprintf(text + prefix, sizeof text - static_cast<std::size_t>(prefix), format, arguments);
    }
    va_end(arguments);
    dispatch(SynthLogLevel::warning, text);
}
#endif

#if defined(PARVEL_HAVE_GLIB)
// The synthesizer's SoundFont and DLS loading libraries report through GLib, whose default handler
// prints "CRITICAL" lines straight to the standard error stream.
void routeGlib(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    const SynthLogLevel ours = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? SynthLogLevel::error
                               : (level & G_LOG_LEVEL_WARNING)                      ? SynthLogLevel::warning
                               : (level & G_LOG_LEVEL_DEBUG)                        ? SynthLogLevel::debug
                                                                                    : SynthLogLevel::info;
    const std::string text = std::string(domain ? domain : "GLib") + ": " + (message ? message : "");
    dispatch(ours, text.c_str());
}
#endif

} // namespace

void setSynthLogSink(SynthLogSink newSink) {
    installSynthLogRouting();
    std::lock_guard lock(sinkMutex);
    passFolded();
    sink() = std::move(newSink);
}

void installSynthLogRouting() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, route, nullptr);
        }
#if defined(PARVEL_HAVE_ALSA)
        snd_lib_error_set_handler(routeAlsa);
#endif
#if defined(PARVEL_HAVE_GLIB)
        g_log_set_default_handler(routeGlib, nullptr);
#endif
    });
}

void markSynthLogRealTimeThread() {
    onRealTimeThread = true;
}

void deliverQueuedSynthLog() {
    {
        std::lock_guard lock(drainMutex);
        queued().drain(deliver);
    }
    std::lock_guard lock(sinkMutex);
    passFoldedIfDue();
}

void flushSynthLog() {
    std::lock_guard lock(sinkMutex);
    passFolded();
}

void logSynthMessage(SynthLogLevel level, const char* message) {
    dispatch(level, message);
}

} // namespace parvel
