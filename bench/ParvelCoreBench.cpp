// Throughput of the format core on synthetic songs of about 10 KB, 1 MB and 20 MB (64 tracks).
// Every benchmark reports bytes/second of its input and the peak heap of one call as a multiple of
// the input size ("peak_heap_x").

#include "HeapMeter.h"
#include "SyntheticSMF.h"

#include "loader/ParvelFileLoader.h"
#include "midi/MIDIFileInfo.h"
#include "midi/MIDILoudnessProcessor.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImporter.h"
#include "sequence/ChannelStateChase.h"
#include "sequence/SequencedSong.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>

namespace parvel {
namespace {

constexpr std::int64_t kSmall = 10 * 1024;
constexpr std::int64_t kMedium = 1024 * 1024;
constexpr std::int64_t kLarge = 20 * 1024 * 1024;

const Bytes& song(std::int64_t targetBytes) {
    static std::map<std::int64_t, Bytes> cache;
    auto found = cache.find(targetBytes);
    if (found == cache.end()) {
        SyntheticSMF::Options options;
        options.trackCount = 64;
        options.targetBytes = static_cast<std::size_t>(targetBytes);
        options.seed = static_cast<std::uint64_t>(targetBytes);
        found = cache.emplace(targetBytes, SyntheticSMF::make(options)).first;
    }
    return found->second;
}

const Bytes& clipOf(std::int64_t targetBytes) {
    static std::map<std::int64_t, Bytes> cache;
    auto found = cache.find(targetBytes);
    if (found == cache.end()) {
        found = cache.emplace(targetBytes, MIDI2ClipBuilder::build(song(targetBytes))).first;
    }
    return found->second;
}

// The songs written to the temporary directory once per process, removed at exit.
class SongFiles {
public:
    ~SongFiles() {
        std::error_code ignored;
        for (const auto& [size, path] : paths_) {
            std::filesystem::remove(path, ignored);
        }
    }

    const std::filesystem::path& path(std::int64_t targetBytes) {
        auto found = paths_.find(targetBytes);
        if (found != paths_.end()) {
            return found->second;
        }
        auto path = std::filesystem::temp_directory_path() / ("parvel-bench-" + std::to_string(::getpid()) +
                                                              "-" + std::to_string(targetBytes) + ".mid");
        const Bytes& data = song(targetBytes);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return paths_.emplace(targetBytes, std::move(path)).first->second;
    }

private:
    std::map<std::int64_t, std::filesystem::path> paths_;
};

SongFiles& songFiles() {
    static SongFiles files;
    return files;
}

// Runs the work once more outside the timed loop to record its peak heap.
template <typename Work> void finish(benchmark::State& state, std::size_t inputBytes, Work&& work) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputBytes));
    state.counters["input_bytes"] = static_cast<double>(inputBytes);
    const std::size_t before = HeapMeter::liveBytes();
    HeapMeter::resetPeak();
    work();
    state.counters["peak_heap_x"] =
        static_cast<double>(HeapMeter::peakBytes() - before) / static_cast<double>(inputBytes);
}

void BM_LoadFile(benchmark::State& state) {
    const auto& path = songFiles().path(state.range(0));
    const std::size_t size = song(state.range(0)).size();
    const auto load = [&] {
        auto outcome = ParvelFileLoader::load(path);
        if (!std::holds_alternative<ParvelLoadedFile>(outcome)) {
            state.SkipWithError("the synthetic song did not load");
        }
        benchmark::DoNotOptimize(outcome);
    };
    for (auto _ : state) {
        load();
    }
    finish(state, size, load);
}

void BM_FileInfoParse(benchmark::State& state) {
    const Bytes& data = song(state.range(0));
    const auto parse = [&] {
        auto info = MIDIFileInfo::parse(data);
        benchmark::DoNotOptimize(info);
    };
    for (auto _ : state) {
        parse();
    }
    finish(state, data.size(), parse);
}

// The floor under every analysis: one walk over all tracks that only counts events.
void BM_WalkAllTracks(benchmark::State& state) {
    const Bytes& data = song(state.range(0));
    const auto walk = [&] {
        std::int64_t events = 0;
        for (const auto& chunk : SMFTrackEventWalker::trackChunks(data, SMFHeader::read(data)->trackCount)) {
            SMFTrackEventWalker::walk(data, chunk, SMFMalformedEventPolicy::stop,
                                      [&](const SMFTimedTrackEvent&) {
                                          ++events;
                                          return SMFTrackWalkDecision::proceed;
                                      });
        }
        benchmark::DoNotOptimize(events);
    };
    for (auto _ : state) {
        walk();
    }
    finish(state, data.size(), walk);
}

void BM_ClipBuild(benchmark::State& state) {
    const Bytes& data = song(state.range(0));
    const auto build = [&] {
        auto clip = MIDI2ClipBuilder::build(data);
        benchmark::DoNotOptimize(clip);
    };
    for (auto _ : state) {
        build();
    }
    finish(state, data.size(), build);
}

void BM_ClipImport(benchmark::State& state) {
    const Bytes& clip = clipOf(state.range(0));
    const auto import = [&] {
        auto result = MIDI2ClipImporter::importPlayableSMF(clip);
        if (!result) {
            state.SkipWithError("the built clip did not import");
        }
        benchmark::DoNotOptimize(result);
    };
    for (auto _ : state) {
        import();
    }
    finish(state, clip.size(), import);
}

void BM_LoudnessBoost(benchmark::State& state) {
    const Bytes& data = song(state.range(0));
    const auto boost = [&] {
        auto loud = MIDILoudnessProcessor::boostedDrumsAndBass(data);
        benchmark::DoNotOptimize(loud);
    };
    for (auto _ : state) {
        boost();
    }
    finish(state, data.size(), boost);
}

const SequencedSong& sequenced(std::int64_t targetBytes) {
    static std::map<std::int64_t, SequencedSong> cache;
    auto found = cache.find(targetBytes);
    if (found == cache.end()) {
        found = cache.emplace(targetBytes, SequencedSong::make(song(targetBytes), SampleRate{44100}).value())
                    .first;
    }
    return found->second;
}

// Sequencing for playback, checkpoints of the chase included.
void BM_SequenceSong(benchmark::State& state) {
    const Bytes& data = song(state.range(0));
    const auto make = [&] {
        auto made = SequencedSong::make(data, SampleRate{44100});
        benchmark::DoNotOptimize(made);
    };
    for (auto _ : state) {
        make();
    }
    finish(state, data.size(), make);
}

// One seek of the player: the chase plan for a position at `range(1)` per mille of the 20 MB song.
void BM_SeekPlan(benchmark::State& state) {
    const SequencedSong& s = sequenced(kLarge);
    const Samples at{s.endSample().count * state.range(1) / 1000};
    for (auto _ : state) {
        ChasePlan plan = chasePlan(s, at);
        benchmark::DoNotOptimize(plan);
    }
    state.counters["events_before"] = static_cast<double>(s.firstEventAtOrAfter(at));
}

// The same state from a walk over every event before the position, as seeking did without checkpoints.
void BM_SeekFullWalk(benchmark::State& state) {
    const SequencedSong& s = sequenced(kLarge);
    const Samples at{s.endSample().count * state.range(1) / 1000};
    for (auto _ : state) {
        const std::size_t first = s.firstEventAtOrAfter(at);
        ChasedState chased = chaseState(std::span(s.events()).first(first));
        std::vector<ShortMessage> messages = restoringMessages(chased.channels);
        benchmark::DoNotOptimize(messages);
    }
}

void positions(benchmark::internal::Benchmark* benchmark) {
    for (std::int64_t perMille : {1, 250, 500, 999}) {
        benchmark->Args({kLarge, perMille});
    }
    benchmark->Unit(benchmark::kMicrosecond);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(kSmall)->Arg(kMedium)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_LoadFile)->Apply(sizes);
BENCHMARK(BM_FileInfoParse)->Apply(sizes);
BENCHMARK(BM_WalkAllTracks)->Apply(sizes);
BENCHMARK(BM_ClipBuild)->Apply(sizes);
BENCHMARK(BM_ClipImport)->Apply(sizes);
BENCHMARK(BM_LoudnessBoost)->Apply(sizes);
BENCHMARK(BM_SequenceSong)->Apply(sizes);
BENCHMARK(BM_SeekPlan)->Apply(positions);
BENCHMARK(BM_SeekFullWalk)->Apply(positions);

} // namespace
} // namespace parvel

// PARVEL_BENCH_WARM_HEAP=1 keeps freed memory in the heap, so that large buffers are not fresh pages on
// every iteration: the difference to a normal run is the cost of first touching new memory.
int main(int argc, char** argv) {
    if (const char* warm = std::getenv("PARVEL_BENCH_WARM_HEAP"); warm != nullptr && *warm == '1') {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
