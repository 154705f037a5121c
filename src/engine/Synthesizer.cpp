#include "engine/Synthesizer.h"

#include "engine/SynthLog.h"
#include "sequence/SequencedSong.h"
#include "sequence/SynthInputPolicy.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace parvel {

namespace {

// The library's one-time global set-up is not guarded against concurrent first use.
std::mutex& lifecycleMutex() {
    static std::mutex mutex;
    return mutex;
}

// A SoundFont is one RIFF chunk of form "sfbk"; a file shorter than the size its header declares was
// cut off, and the synthesizer's loaders would only fail on it noisily.
std::optional<std::string> truncationOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 12> header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size()) ||
        !std::equal(header.begin(), header.begin() + 4, "RIFF") ||
        !std::equal(header.begin() + 8, header.end(), "sfbk")) {
        return std::nullopt;
    }
    const std::uint64_t declared = (std::uint64_t{header[4]} | std::uint64_t{header[5]} << 8 |
                                    std::uint64_t{header[6]} << 16 | std::uint64_t{header[7]} << 24) +
                                   8;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error || size >= declared) {
        return std::nullopt;
    }
    return "truncated: " + std::to_string(size) + " of the " + std::to_string(declared) +
           " bytes its header declares";
}

constexpr int sustainPedal = 64;
constexpr int sostenutoPedal = 66;

} // namespace

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PARVEL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(PARVEL_THREAD_SANITIZER)
// The synthesizer loads SoundFont samples with OpenMP, and the PulseAudio client hands its objects
// between its threads; both synchronise in ways ThreadSanitizer cannot see in uninstrumented code, so
// its reports from inside them are not about this program.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n"
           "called_from_lib:libpulse.so.0\n"
           "called_from_lib:libpulsecommon\n"
           "race:libpulse\n";
}
#endif

std::optional<MIDIFilePlayerError> unsupportedSampleRate(SampleRate rate) {
    if (rate.hertz >= minSampleRate.hertz && rate.hertz <= maxSampleRate.hertz) {
        return std::nullopt;
    }
    return MIDIFilePlayerError{"The sample rate must be between " + std::to_string(minSampleRate.hertz) +
                                   " and " + std::to_string(maxSampleRate.hertz) + " Hz.",
                               MIDIFilePlayerError::Kind::audioUnavailable};
}

Expected<std::unique_ptr<Synthesizer>, MIDIFilePlayerError>
Synthesizer::load(const SynthesizerOptions& options) {
    installSynthLogRouting();
    if (auto unsupported = unsupportedSampleRate(options.sampleRate)) {
        return *std::move(unsupported);
    }
    std::unique_ptr<Synthesizer> synth(new Synthesizer());
    synth->rate_ = options.sampleRate;
    {
        std::lock_guard lock(lifecycleMutex());
        synth->settings_ = new_fluid_settings();
        if (!synth->settings_) {
            return MIDIFilePlayerError{"The synthesizer could not be set up.",
                                       MIDIFilePlayerError::Kind::audioUnavailable};
        }
        fluid_settings_setnum(synth->settings_, "synth.sample-rate", options.sampleRate.hertz);
        // One thread at a time drives the synthesizer, so its API lock is not needed.
        fluid_settings_setint(synth->settings_, "synth.threadsafe-api", 0);
        fluid_settings_setint(synth->settings_, "synth.lock-memory", 0);
        fluid_settings_setint(synth->settings_, "synth.verbose", 0);
        fluid_settings_setint(synth->settings_, "synth.reverb.active", options.effects ? 1 : 0);
        fluid_settings_setint(synth->settings_, "synth.chorus.active", options.effects ? 1 : 0);
        fluid_settings_setint(synth->settings_, "synth.cpu-cores", std::clamp(options.threads, 1, 256));
        synth->synth_ = new_fluid_synth(synth->settings_);
        if (!synth->synth_) {
            return MIDIFilePlayerError{"The synthesizer could not be set up.",
                                       MIDIFilePlayerError::Kind::audioUnavailable};
        }
        synth->blockFrames_ = std::max(fluid_synth_get_internal_bufsize(synth->synth_), 1);
    }

    // Nothing in the program sets environment variables, so reading one races with no writer.
    const char* environmentValue = std::getenv(soundFontEnvironmentVariable); // NOLINT(concurrency-mt-unsafe)
    const bool environmentVariableSet = environmentValue != nullptr;
    const std::optional<SoundFontCandidate> candidate =
        SoundFontLocator::candidate(options.soundFontPath, environmentValue, options.systemSoundFontPath);
    if (!candidate) {
        return MIDIFilePlayerError{SoundFontLocator::failureDescription(std::nullopt, environmentVariableSet),
                                   MIDIFilePlayerError::Kind::soundFontMissing};
    }
    const auto failed = [&](std::string failure, MIDIFilePlayerError::Kind kind) {
        return MIDIFilePlayerError{
            SoundFontLocator::failureDescription(SoundFontAttempt{*candidate, std::move(failure)},
                                                 environmentVariableSet),
            kind};
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate->path, error)) {
        return std::filesystem::exists(candidate->path, error)
                   ? failed("not a file", MIDIFilePlayerError::Kind::soundFontUnreadable)
                   : failed("file not found", MIDIFilePlayerError::Kind::soundFontMissing);
    }
    if (auto truncation = truncationOf(candidate->path)) {
        return failed(*std::move(truncation), MIDIFilePlayerError::Kind::soundFontUnreadable);
    }
    int id = FLUID_FAILED;
    // Checked first so that other kinds of files never reach the loader's fallbacks.
    if (fluid_is_soundfont(candidate->path.c_str())) {
        std::lock_guard lock(lifecycleMutex());
        id = fluid_synth_sfload(synth->synth_, candidate->path.c_str(), 1);
    }
    if (id == FLUID_FAILED) {
        return failed("not a SoundFont that could be read", MIDIFilePlayerError::Kind::soundFontUnreadable);
    }
    synth->soundFontPath_ = candidate->path;
    return synth;
}

Synthesizer::~Synthesizer() {
    std::lock_guard lock(lifecycleMutex());
    if (synth_) {
        delete_fluid_synth(synth_);
    }
    if (settings_) {
        delete_fluid_settings(settings_);
    }
}

void Synthesizer::send(ShortMessage message) {
    const int channel = message.status & 0x0F;
    const int data1 = message.data1 & 0x7F;
    const int data2 = message.data2 & 0x7F;
    switch (message.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, data1);
        break;
    case 0x90:
        fluid_synth_noteon(synth_, channel, data1, data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, data1, data2);
        break;
    case 0xB0:
        if (SynthInputPolicy::passesController(static_cast<std::uint8_t>(data1))) {
            fluid_synth_cc(synth_, channel, data1, data2);
        }
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, data2 << 7 | data1);
        break;
    default:
        break;
    }
}

void Synthesizer::sendSysex(ByteView body) {
    if (body.size() > maxSysexBodyLength || !SynthInputPolicy::passesSysex(body) ||
        std::any_of(body.begin(), body.end(), [](std::uint8_t b) { return b >= 0x80; })) {
        return;
    }
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()),
                      nullptr, nullptr, nullptr, 0);
}

void Synthesizer::resetSystem() {
    fluid_synth_system_reset(synth_);
    // The reset only releases the voices; these stop them (in this order: the other way round, the
    // reset brings them back to a release).
    fluid_synth_all_sounds_off(synth_, -1);
    for (int channel = 0; channel < 16; ++channel) {
        fluid_synth_deactivate_tuning(synth_, channel, 0);
    }
}

void Synthesizer::releaseAllNotes() {
    for (int channel = 0; channel < 16; ++channel) {
        fluid_synth_cc(synth_, channel, sustainPedal, 0);
        fluid_synth_cc(synth_, channel, sostenutoPedal, 0);
        fluid_synth_all_notes_off(synth_, channel);
    }
}

int Synthesizer::activeVoiceCount() const {
    return fluid_synth_get_active_voice_count(synth_);
}

void Synthesizer::render(int frames, float* left, float* right) {
    if (frames <= 0) {
        return;
    }
    float* dry[2] = {left, right};
    float* effects[2] = {left, right};
    fluid_synth_process(synth_, frames, 2, effects, 2, dry);
    framesRendered_ += frames;
}

} // namespace parvel
