#include "engine/SynthLog.h"

#include <fluidsynth.h>

#if defined(PARVEL_HAVE_ALSA)
#include <alsa/error.h>
#endif
#if defined(PARVEL_HAVE_GLIB)
#include <glib.h>
#endif

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace parvel {

namespace {

// Handlers are never freed once installed, so the audio thread can call one without a lock.
std::atomic<const SynthLogHandler*> currentHandler{nullptr};
std::mutex handlersMutex;
std::vector<std::unique_ptr<const SynthLogHandler>>& handlers() {
    static std::vector<std::unique_ptr<const SynthLogHandler>> all;
    return all;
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
    if (const SynthLogHandler* handler = currentHandler.load(std::memory_order_acquire)) {
        (*handler)(levelOf(level), message ? std::string_view(message) : std::string_view());
    }
}

#if defined(PARVEL_HAVE_ALSA)
// The ALSA library prints its own errors (such as a missing sound card, while outputs are tried)
// straight to the standard error stream unless given a handler.
void routeAlsa(const char* file, int line, const char* function, int, const char* format, ...) {
    const SynthLogHandler* handler = currentHandler.load(std::memory_order_acquire);
    if (!handler) {
        return;
    }
    char text[512];
    std::va_list arguments;
    va_start(arguments, format);
    const int prefix = std::snprintf(text, sizeof text, "ALSA %s:%d (%s): ", file ? file : "", line,
                                     function ? function : "");
    if (prefix >= 0 && static_cast<std::size_t>(prefix) < sizeof text) {
        std::vsnprintf(text + prefix, sizeof text - static_cast<std::size_t>(prefix), format, arguments);
    }
    va_end(arguments);
    (*handler)(SynthLogLevel::warning, text);
}
#endif

#if defined(PARVEL_HAVE_GLIB)
// The synthesizer's SoundFont and DLS loading libraries report through GLib, whose default handler
// prints "CRITICAL" lines straight to the standard error stream.
void routeGlib(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    const SynthLogHandler* handler = currentHandler.load(std::memory_order_acquire);
    if (!handler) {
        return;
    }
    const SynthLogLevel ours = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? SynthLogLevel::error
                               : (level & G_LOG_LEVEL_WARNING)                      ? SynthLogLevel::warning
                               : (level & G_LOG_LEVEL_DEBUG)                        ? SynthLogLevel::debug
                                                                                    : SynthLogLevel::info;
    const std::string text = std::string(domain ? domain : "GLib") + ": " + (message ? message : "");
    (*handler)(ours, text);
}
#endif

} // namespace

void setSynthLogHandler(SynthLogHandler handler) {
    installSynthLogRouting();
    std::lock_guard lock(handlersMutex);
    if (!handler) {
        currentHandler.store(nullptr, std::memory_order_release);
        return;
    }
    handlers().push_back(std::make_unique<const SynthLogHandler>(std::move(handler)));
    currentHandler.store(handlers().back().get(), std::memory_order_release);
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

} // namespace parvel
