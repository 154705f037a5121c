#pragma once

#include <functional>
#include <string>

namespace parvel {

enum class SynthLogLevel { panic, error, warning, info, debug };

using SynthLogSink = std::function<void(SynthLogLevel, std::string message)>;

// Where the synthesizer's own messages go (and those of the ALSA library, while outputs are tried, and
// the engine's own notes about its output); by default they are dropped. Process-wide. The sink is
// called on the thread that logged, or for messages from an audio thread on the engine's own thread
// later, never on an audio thread; calls are serialised. An application hands them on to its main
// thread through a queued call.
void setSynthLogSink(SynthLogSink sink);

// Routes the synthesizer's logging through the sink; done before any synthesizer is made.
void installSynthLogRouting();

// Messages logged on the calling thread from now on are queued without allocating, locking or system
// calls, for deliverQueuedSynthLog. Audio threads call it at the start of every callback.
void markSynthLogRealTimeThread();

// Hands every queued message to the sink, on the calling thread.
void deliverQueuedSynthLog();

// A message of the engine's own, as if from the synthesizer.
void logSynthMessage(SynthLogLevel level, const char* message);

} // namespace parvel
