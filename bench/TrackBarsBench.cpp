// The track bars of the window at their size there (424 x 114, offscreen): a whole repaint, a step of the
// playing cursor, and a new song's lanes arriving, for the demo song, a huge song and a song laid out to
// defeat merging; and the whole window loading and playing a format-0 song of many phrases.
#include "PaintedArea.h"
#include "StallProbe.h"
#include "SyntheticSMF.h"
#include "app/ParvelPreparedPlayerFactory.h"
#include "loader/ParvelFileLoader.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/MainViewController.h"
#include "ui/RetroLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace parvel {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

enum class Song : std::int64_t { demo, huge, everyPixel };

std::vector<MIDITrackPhraseLane> demoSongLanes() {
    const ParvelLoadOutcome outcome = ParvelFileLoader::load(PARVEL_DEMO_SONG);
    if (const auto* loaded = std::get_if<ParvelLoadedFile>(&outcome)) {
        return loaded->info.timelineLanes;
    }
    return {};
}

// Sixteen lanes of 250,000 phrases each, shaped as the analysis makes them for a 200 MB format-0 file
// exploded by channel: phrases in time order, each at least a hundredth of the song long, overlapping.
std::vector<MIDITrackPhraseLane> hugeSongLanes() {
    constexpr int laneCount = 16;
    constexpr int phrasesPerLane = 250'000;
    std::vector<MIDITrackPhraseLane> lanes;
    for (int j = 0; j < laneCount; ++j) {
        MIDITrackPhraseLane lane{std::to_string(j + 1), {}};
        lane.phrases.reserve(phrasesPerLane);
        for (int k = 0; k < phrasesPerLane; ++k) {
            const double start = 0.01 + 0.98 * (k + 0.037 * j) / phrasesPerLane;
            lane.phrases.emplace_back(start, std::min(start + 0.01 + 0.00001 * (k % 7), 1.0));
        }
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

// Sixteen lanes with a short phrase starting in every pixel column of the lane area (388 wide): nothing
// lies closer than a pixel, so nothing can be merged and every lane draws its most bars.
std::vector<MIDITrackPhraseLane> everyPixelLanes() {
    std::vector<MIDITrackPhraseLane> lanes;
    for (int j = 0; j < 16; ++j) {
        MIDITrackPhraseLane lane{std::to_string(j + 1), {}};
        for (int k = 0; k < 388; ++k) {
            const double start = (k + 0.25) / 388;
            lane.phrases.emplace_back(start, start + 0.001);
        }
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

std::vector<MIDITrackPhraseLane> lanesOf(Song song) {
    switch (song) {
    case Song::demo:
        return demoSongLanes();
    case Song::huge:
        return hugeSongLanes();
    case Song::everyPixel:
        return everyPixelLanes();
    }
    return {};
}

void labelAndCount(benchmark::State& state, const std::vector<MIDITrackPhraseLane>& lanes) {
    std::size_t phrases = 0;
    for (const MIDITrackPhraseLane& lane : lanes) {
        phrases += lane.phrases.size();
    }
    const char* names[] = {"demo song", "16 lanes, 4,000,000 phrases", "16 lanes, a phrase every pixel"};
    state.SetLabel(names[state.range(0)]);
    state.counters["phrases"] = double(phrases);
}

struct ShownBars {
    explicit ShownBars(std::vector<MIDITrackPhraseLane> lanes) {
        view.resize(424, 114);
        view.setTrackCount(int(lanes.size()));
        view.setLanes(std::move(lanes));
        view.setProgress(0.25);
        view.show();
        QApplication::processEvents();
        view.repaint();
    }
    MIDITrackBarsView view;
};

// One whole repaint of a shown view, as when the window is exposed.
void BM_TrackBarsRepaint(benchmark::State& state) {
    std::vector<MIDITrackPhraseLane> lanes = lanesOf(Song(state.range(0)));
    labelAndCount(state, lanes);
    ShownBars bars(std::move(lanes));
    for (auto _ : state) {
        bars.view.repaint();
    }
}
BENCHMARK(BM_TrackBarsRepaint)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One step of the playing cursor: a progress report 1/2000 of the song further on and the paint it
// causes. painted_px is the area repainted per step (the whole view is 48,336).
void BM_TrackBarsCursorStep(benchmark::State& state) {
    std::vector<MIDITrackPhraseLane> lanes = lanesOf(Song(state.range(0)));
    labelAndCount(state, lanes);
    ShownBars bars(std::move(lanes));
    PaintedArea painted;
    bars.view.installEventFilter(&painted);
    double progress = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        progress = progress >= 1 ? 0 : progress + 0.0005;
        bars.view.setProgress(progress);
        QApplication::processEvents();
        ++steps;
    }
    bars.view.removeEventFilter(&painted);
    state.counters["painted_px"] = painted.pixels / double(std::max<std::int64_t>(steps, 1));
    state.counters["paints_per_step"] = double(painted.events) / double(std::max<std::int64_t>(steps, 1));
}
BENCHMARK(BM_TrackBarsCursorStep)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A loaded song's lanes handed to a shown view, up to the end of the paint that shows them: set_lanes_ms
// is the setter, first_paint_ms the paint after it (the slowest of each).
void BM_TrackBarsNewLanes(benchmark::State& state) {
    const std::vector<MIDITrackPhraseLane> lanes = lanesOf(Song(state.range(0)));
    labelAndCount(state, lanes);
    ShownBars bars({});
    double setLanes = 0;
    double firstPaint = 0;
    for (auto _ : state) {
        std::vector<MIDITrackPhraseLane> copy = lanes;
        bars.view.setLanes({});
        bars.view.repaint();
        const Clock::time_point start = Clock::now();
        bars.view.setLanes(std::move(copy));
        const Clock::time_point set = Clock::now();
        bars.view.repaint();
        const Clock::time_point painted = Clock::now();
        setLanes = std::max(setLanes, milliseconds(set - start));
        firstPaint = std::max(firstPaint, milliseconds(painted - set));
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
    }
    state.counters["set_lanes_ms"] = setLanes;
    state.counters["first_paint_ms"] = firstPaint;
}
BENCHMARK(BM_TrackBarsNewLanes)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The whole window with a format-0 song of 20 MB, its notes on six channels: six exploded lanes of
// 115,000 phrases each. Loaded, then played for a second; ui_stall_max_ms is the longest gap between
// turns of the event loop (a 1 ms probe timer) from the load's start to the end of that second.
void BM_PlayFormat0SongInTheWindow(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath("format0.mid");
    {
        const Bytes song = SyntheticSMF::make({.format = 0, .targetBytes = std::size_t(state.range(0))});
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
    }
    PlaybackEngineOptions engineOptions;
    engineOptions.audioDriver = "silent";
    const auto factory = std::make_shared<ParvelPreparedPlayerFactory>(engineOptions);
    MainViewController::Options options;
    options.beep = [] {};
    options.preparePlayback =
        [weak = std::weak_ptr(factory)](ByteView smf) -> std::shared_ptr<const PreparedMIDIFile> {
        if (auto strong = weak.lock()) {
            return strong->prepare(smf);
        }
        return nullptr;
    };
    MainViewController controller(factory, options);
    controller.view()->show();
    QApplication::processEvents();
    double worstStall = 0;
    std::size_t phrases = 0;
    for (auto _ : state) {
        controller.clearLoadedMIDI();
        QApplication::processEvents();
        StallProbe probe;
        controller.load(path.toStdString());
        while (controller.statusLabel()->text() == "Loading") {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        controller.playPause();
        QElapsedTimer playing;
        playing.start();
        while (playing.elapsed() < 1000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const double stall = probe.stop();
        controller.stop();
        worstStall = std::max(worstStall, stall);
        phrases = 0;
        for (const MIDITrackPhraseLane& lane : controller.trackBarsView()->lanes()) {
            phrases += lane.phrases.size();
        }
    }
    state.counters["ui_stall_max_ms"] = worstStall;
    state.counters["phrases"] = double(phrases);
}
BENCHMARK(BM_PlayFormat0SongInTheWindow)
    ->Arg(std::int64_t{20} * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
} // namespace parvel
