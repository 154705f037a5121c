#include "engine/OfflineRenderer.h"

#include "base/DecimalText.h"
#include "engine/SynthLog.h"
#include "engine/WavWriter.h"
#include "sequence/ChannelStateChase.h"
#include "sequence/PlayableSMFHeader.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <thread>

namespace parvel {

namespace {

constexpr int blockFrames = 4096;
constexpr float tailSilence = 1.0f / 65536; // below half a 16-bit step
// A reverb tail that has stayed below -60 dBFS this long is over for a listener.
constexpr float tailInaudible = 0.001f;
constexpr Seconds tailInaudibleFor{0.25};

float peakOf(std::span<const float> left, std::span<const float> right) {
    float peak = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
}

// Renders the loaded song from 0 and its tail, block by block, into `sink(left, right)`, until the
// sink returns false or the render is cancelled.
template <typename Sink>
void renderSong(OfflineRenderer& renderer, const RenderProgress& progress, Sink&& sink) {
    std::vector<float> left(blockFrames), right(blockFrames);
    const double duration = renderer.song()->duration().value;
    renderer.play();
    while (renderer.isPlaying()) {
        if (renderer.render(left, right) < left.size()) {
            return; // cancelled
        }
        if (!sink(std::span<const float>(left), std::span<const float>(right))) {
            return;
        }
        if (progress) {
            progress(duration > 0 ? std::min(renderer.position().value / duration, 1.0) : 1.0);
        }
    }
    const auto tailLimit = samplesOf(maxRenderTail, renderer.sampleRate()).count;
    const auto quietLimit = samplesOf(tailInaudibleFor, renderer.sampleRate()).count;
    constexpr int tailBlock = 1024;
    std::int64_t quiet = 0;
    for (std::int64_t tail = 0; tail < tailLimit; tail += tailBlock) {
        auto l = std::span(left).first(tailBlock);
        auto r = std::span(right).first(tailBlock);
        if (renderer.render(l, r) < l.size()) {
            return;
        }
        if (!sink(std::span<const float>(l), std::span<const float>(r))) {
            return;
        }
        const float peak = peakOf(l, r);
        if (renderer.activeVoiceCount() == 0 && peak < tailSilence) {
            break;
        }
        quiet = peak < tailInaudible ? quiet + tailBlock : 0;
        if (quiet >= quietLimit) {
            break;
        }
    }
    if (progress) {
        progress(1.0);
    }
}

// The most notes held at once, pedals aside: a measure of how many voices the song will sound.
std::size_t mostHeldNotes(const SequencedSong& song) {
    std::bitset<std::size_t{16} * 128> held;
    std::size_t now = 0;
    std::size_t most = 0;
    for (const SongEvent& event : song.events()) {
        if (event.kind() != SongEventKind::channel || (event.type() != 0x90 && event.type() != 0x80)) {
            continue;
        }
        const std::size_t key = std::size_t{event.channel()} * 128 + event.data1();
        const bool on = event.type() == 0x90 && event.data2() != 0;
        if (on != held[key]) {
            held[key] = on;
            now = on ? now + 1 : now - 1;
            most = std::max(most, now);
        }
    }
    return most;
}

// Spreading voices over cores pays once there are enough of them; below that the cores' meeting at
// every synthesizer block costs more than it saves (a song of a few held notes renders twice as fast
// on one core).
constexpr std::size_t heldNotesForSeveralCores = 20;

} // namespace

Expected<std::unique_ptr<OfflineRenderer>, MIDIFilePlayerError>
OfflineRenderer::make(const RenderOptions& options) {
    const int threads = options.threads > 0
                            ? options.threads
                            : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    auto synth = Synthesizer::load(
        {options.soundFontPath, options.sampleRate, options.systemSoundFontPath, options.effects, threads});
    if (!synth) {
        return synth.error();
    }
    return std::unique_ptr<OfflineRenderer>(new OfflineRenderer(std::move(synth.value()), options.cancel));
}

Expected<Seconds, MIDIFilePlayerError> OfflineRenderer::load(ByteView smf) {
    auto song = SequencedSong::make(smf, synth_->sampleRate());
    if (!song) {
        return song.error();
    }
    return load(std::move(song).value());
}

Expected<Seconds, MIDIFilePlayerError> OfflineRenderer::load(SequencedSong song) {
    if (song.sampleRate().hertz != synth_->sampleRate().hertz) {
        return MIDIFilePlayerError{"The song was sequenced for another sample rate.",
                                   MIDIFilePlayerError::Kind::songUnplayable};
    }
    sequencer_.stop();
    song_.emplace(std::move(song));
    started_ = false;
    return song_->duration();
}

void OfflineRenderer::play(Seconds from) {
    if (!song_) {
        return;
    }
    const Samples at = std::min(samplesOf(from, synth_->sampleRate()), song_->endSample());
    sequencer_.start(*song_, chasePlan(*song_, at));
    started_ = true;
}

void OfflineRenderer::stop() {
    sequencer_.stop();
}

Seconds OfflineRenderer::position() const {
    return started_ ? secondsOf(sequencer_.playhead(), synth_->sampleRate()) : Seconds{};
}

StereoBuffer OfflineRenderer::render(Samples frames) {
    StereoBuffer buffer;
    buffer.left.resize(static_cast<std::size_t>(std::max<std::int64_t>(frames.count, 0)));
    buffer.right.resize(buffer.left.size());
    render(buffer.left, buffer.right);
    return buffer;
}

std::size_t OfflineRenderer::render(std::span<float> left, std::span<float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    std::fill_n(left.begin(), frames, 0.0f);
    std::fill_n(right.begin(), frames, 0.0f);
    std::size_t done = 0;
    while (done < frames) {
        const int chunk = static_cast<int>(std::min<std::size_t>(frames - done, 1 << 20));
        const auto rendered = sequencer_.render(chunk, left.data() + done, right.data() + done);
        done += static_cast<std::size_t>(rendered.frames);
        if (rendered.outcome == Sequencer::Outcome::cancelled) {
            break;
        }
    }
    return done;
}

Expected<StereoBuffer, MIDIFilePlayerError> renderToBuffer(ByteView smf, const RenderOptions& options) {
    auto renderer = OfflineRenderer::make(options);
    if (!renderer) {
        return renderer.error();
    }
    if (auto loaded = renderer.value()->load(smf); !loaded) {
        return loaded.error();
    }
    StereoBuffer all;
    renderSong(*renderer.value(), {}, [&](std::span<const float> left, std::span<const float> right) {
        all.left.insert(all.left.end(), left.begin(), left.end());
        all.right.insert(all.right.end(), right.begin(), right.end());
        return true;
    });
    flushSynthLog();
    return all;
}

Expected<RenderSummary, MIDIFilePlayerError> renderToWav(ByteView smf, const std::filesystem::path& path,
                                                         const RenderOptions& options,
                                                         const RenderProgress& progress) {
    // Bad data, a song too long for the file and a target that cannot be written are refused before
    // the SoundFont is loaded.
    if (auto header = readPlayableSMFHeader(smf); !header) {
        return header.error();
    }
    if (auto unsupported = unsupportedSampleRate(options.sampleRate)) {
        return *std::move(unsupported);
    }
    auto song = SequencedSong::make(smf, options.sampleRate);
    if (!song) {
        return song.error();
    }
    const Samples longest =
        song->endSample() + samplesOf(maxRenderTail, options.sampleRate) + Samples{blockFrames};
    if (longest.count > WavWriter::maxFrames.count) {
        return MIDIFilePlayerError{
            "The song is too long for a WAV file: " + decimalText(song->duration().value) + " s at " +
                std::to_string(options.sampleRate.hertz) + " Hz, and a WAV file holds at most " +
                decimalText(
                    std::floor(secondsOf(WavWriter::maxFrames - samplesOf(maxRenderTail, options.sampleRate) -
                                             Samples{blockFrames},
                                         options.sampleRate)
                                   .value)) +
                " s of song.",
            MIDIFilePlayerError::Kind::outputUnwritable};
    }
    const Seconds duration = song->duration();
    auto writer = WavWriter::create(path, options.sampleRate);
    if (!writer) {
        return writer.error();
    }
    const auto cancelled = [&] { return options.cancel && options.cancel->load(std::memory_order_relaxed); };
    RenderOptions chosen = options;
    if (chosen.threads <= 0 && mostHeldNotes(song.value()) < heldNotesForSeveralCores) {
        chosen.threads = 1;
    }
    auto renderer = OfflineRenderer::make(chosen);
    if (!renderer) {
        return renderer.error();
    }
    if (auto loaded = renderer.value()->load(std::move(song).value()); !loaded) {
        return loaded.error();
    }
    renderSong(*renderer.value(), progress, [&](std::span<const float> left, std::span<const float> right) {
        return !cancelled() && writer->write(left.data(), right.data(), static_cast<int>(left.size()));
    });
    flushSynthLog();
    if (cancelled()) {
        return MIDIFilePlayerError{"The render was interrupted.",
                                   MIDIFilePlayerError::Kind::outputUnwritable};
    }
    auto frames = writer->commit();
    if (!frames) {
        return frames.error();
    }
    return RenderSummary{frames.value(), duration, renderer.value()->soundFontPath()};
}

} // namespace parvel
