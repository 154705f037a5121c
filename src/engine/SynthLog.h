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
// thread through a queued call. A flood of alike messages (the same level and text but for numbers,
// such as a warning per note the synthesizer cannot start) reaches it as the first one and, within a
// second or at the next flush, one line "<the latest> (N more like it)".
void setSynthLogSink(SynthLogSink sink);

// Routes the synthesizer's logging through the sink; done before any synthesizer is made.
void installSynthLogRouting();

// Messages logged on the calling thread from now on are queued without allocating, locking or system
// calls, for deliverQueuedSynthLog. Audio threads call it at the start of every callback.
void markSynthLogRealTimeThread();

// Hands every queued message to the sink, on the calling thread, and the count lines that are due.
void deliverQueuedSynthLog();

// Hands the count lines of the alike messages so far to the sink now; the next message of each kind
// passes at once again. Done when a render ends.
void flushSynthLog();

// A message of the engine's own, as if from the synthesizer.
void logSynthMessage(SynthLogLevel level, const char* message);

} // namespace parvel
