#pragma once

#include <functional>
#include <string_view>

namespace parvel {

enum class SynthLogLevel { panic, error, warning, info, debug };

using SynthLogHandler = std::function<void(SynthLogLevel, std::string_view message)>;

// Where the synthesizer's own messages go (and those of the ALSA library, while outputs are tried); by
// default they are dropped. The handler may be called on the audio thread, so it must not block.
// Process-wide.
void setSynthLogHandler(SynthLogHandler handler);

// Routes the synthesizer's logging through the handler; done before any synthesizer is made.
void installSynthLogRouting();

} // namespace parvel
