#pragma once

#include "engine/AudioOutput.h"

namespace parvel {

// A playback stream to the PulseAudio sound server (or PipeWire's server for its clients), float stereo
// with about 46 ms of buffer, filled by the renderer on the client library's own thread. Fails fast:
// connecting gives up after two seconds, and a server that goes away later only marks the output
// failed (nothing waits on it).
std::unique_ptr<AudioOutput> openPulseAudioOutput(SampleRate rate, AudioRenderer& renderer,
                                                  const AudioClientIdentity& identity, std::string& failure);

} // namespace parvel
