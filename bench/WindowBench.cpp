// The desktop window's responsiveness: the start of `parvel` to its first painted frame, the longest
// stall of the UI thread while the window loads the 20 MB song, plays, seeks or switches Loudness, and
// what fires while it sits idle.
#include "StallProbe.h"
#include "SyntheticSMF.h"
#include "TimerCounter.h"
#include "app/ParvelPreparedPlayerFactory.h"
#include "ui/MainViewController.h"
#include "ui/RetroLabel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace parvel {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// From the fork of `program arguments` to its report of the first painted frame (the program quits
// then), in a fresh home; `median_ms` is the median of the runs, `in_program_ms` the program's own figure
// from the start of its code on (the last run's).
void startToFirstFrame(benchmark::State& state, const QString& program, const QStringList& arguments) {
    QTemporaryDir home;
    double inProgram = 0;
    std::vector<double> runs;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PARVEL_FIRST_FRAME_REPORT", "quit");
        environment.insert("XCTestConfigurationFilePath", "bench");
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_RUNTIME_DIR", home.path());
        // On the display when there is one (this process itself draws offscreen).
        if (environment.value("DISPLAY").isEmpty() && environment.value("WAYLAND_DISPLAY").isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.remove("QT_QPA_PLATFORM");
        }
        process.setProcessEnvironment(environment);
        const Clock::time_point start = Clock::now();
        process.start(program, arguments);
        process.setReadChannel(QProcess::StandardError);
        QByteArray err;
        while (!err.contains("first frame painted") && process.waitForReadyRead(10000)) {
            err += process.readAllStandardError();
        }
        const double elapsed = milliseconds(Clock::now() - start);
        process.waitForFinished(10000);
        const qsizetype at = err.indexOf("first frame painted ");
        if (at < 0) {
            state.SkipWithError("no first frame reported");
            break;
        }
        inProgram = err.mid(at + 20).split(' ').constFirst().toDouble();
        runs.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    if (!runs.empty()) {
        std::sort(runs.begin(), runs.end());
        const std::size_t middle = runs.size() / 2;
        state.counters["median_ms"] = runs.size() % 2 ? runs[middle] : (runs[middle - 1] + runs[middle]) / 2;
    }
    state.counters["in_program_ms"] = inProgram;
}

// `parvel DEMO`. The SoundFont loads on the engine's own thread once the first frame is on screen.
void BM_StartToFirstFrame(benchmark::State& state) {
    startToFirstFrame(state, QStringLiteral(PARVEL_APP), {QStringLiteral(PARVEL_DEMO_SONG)});
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A bare Qt window of the same size (bench/BareWindowStart.cpp): the floor for the above.
void BM_BareWindowStartToFirstFrame(benchmark::State& state) {
    startToFirstFrame(state, QStringLiteral(PARVEL_BARE_WINDOW), {});
}
BENCHMARK(BM_BareWindowStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A synthetic song of about `bytes` in `folder`; its path.
QString writeLargeSong(const QTemporaryDir& folder, std::size_t bytes) {
    const QString path = folder.filePath("large.mid");
    const Bytes song = SyntheticSMF::make({.targetBytes = bytes});
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
    return path;
}

struct Window {
    Window() {
        PlaybackEngineOptions options;
        options.audioDriver = "silent";
        factory = std::make_shared<ParvelPreparedPlayerFactory>(options);
        MainViewController::Options controllerOptions;
        controllerOptions.beep = [] {};
        controllerOptions.preparePlayback =
            [weak = std::weak_ptr(factory)](ByteView smf) -> std::shared_ptr<const PreparedMIDIFile> {
            if (auto strong = weak.lock()) {
                return strong->prepare(smf);
            }
            return nullptr;
        };
        controller = std::make_unique<MainViewController>(factory, controllerOptions);
        controller->view()->show();
        QApplication::processEvents();
    }
    // Until the window shows the song it was asked to load.
    void waitForLoad() const {
        while (controller->statusLabel()->text() == "Loading") {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    std::shared_ptr<ParvelPreparedPlayerFactory> factory;
    std::unique_ptr<MainViewController> controller;
};

// The longest gap between turns of the event loop, from the load's start until the window shows the
// song: a 1 ms timer notes when it gets to run.
void BM_LoadLargeSongInTheWindow(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = writeLargeSong(folder, std::size_t(state.range(0)));
    Window window;
    double worstStall = 0;
    double worstCall = 0;
    for (auto _ : state) {
        window.controller->clearLoadedMIDI();
        QApplication::processEvents();
        StallProbe probe;
        const Clock::time_point start = Clock::now();
        window.controller->load(path.toStdString());
        const double call = milliseconds(Clock::now() - start);
        probe.restart();
        window.waitForLoad();
        // With the turn that applied the result.
        const double stall = probe.stop();
        state.SetIterationTime(milliseconds(Clock::now() - start) / 1000);
        worstStall = std::max(worstStall, std::max(stall, call));
        worstCall = std::max(worstCall, call);
    }
    state.counters["ui_stall_max_ms"] = worstStall;
    state.counters["load_call_ms"] = worstCall;
    state.counters["prepared_players"] = double(window.factory->preparedHits());
}
BENCHMARK(BM_LoadLargeSongInTheWindow)
    ->Arg(std::int64_t{20} * 1024 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Play with the Loudness switch on. The switch sets a worker on the loud variant, its clip companion and
// its player's song. Arg 1: the user turns the switch on some time before pressing play, so the worker is
// done; arg 0: play right after the switch, so play waits for the worker without blocking. The time is
// the UI thread's, in the play call and the turns of the event loop until the song plays;
// ui_stall_max_ms is the longest of those, press_to_playing_max_ms the wall time, play_call_max_ms the call;
// probe_stall_max_ms is StallProbe's longest gap over the same time.
void BM_PlayLoudLargeSong(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = writeLargeSong(folder, std::size_t(state.range(0)));
    const bool workerDone = state.range(1) != 0;
    Window window;
    double worstStall = 0;
    double worstWait = 0;
    double worstCall = 0;
    double worstProbed = 0;
    for (auto _ : state) {
        window.controller->load(path.toStdString());
        window.waitForLoad();
        window.controller->toggleLoudness();
        if (workerDone) {
            QThreadPool::globalInstance()->waitForDone();
        }
        double busy = 0;
        double stall = 0;
        // The event loop's turns between waking and blocking again are the UI thread's work.
        auto* dispatcher = QAbstractEventDispatcher::instance();
        Clock::time_point awakeAt = Clock::now();
        bool isAwake = true;
        const auto endTurn = [&] {
            if (isAwake) {
                const double work = milliseconds(Clock::now() - awakeAt);
                busy += work;
                stall = std::max(stall, work);
                isAwake = false;
            }
        };
        const QMetaObject::Connection blocking =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, endTurn);
        const QMetaObject::Connection woken =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
                awakeAt = Clock::now();
                isAwake = true;
            });
        StallProbe probe;
        const Clock::time_point pressed = Clock::now();
        awakeAt = pressed;
        window.controller->playPause();
        worstCall = std::max(worstCall, milliseconds(Clock::now() - pressed));
        while (window.controller->player().mode() != PlaybackMode::playing) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        endTurn();
        worstProbed = std::max(worstProbed, probe.stop());
        QObject::disconnect(blocking);
        QObject::disconnect(woken);
        worstWait = std::max(worstWait, milliseconds(Clock::now() - pressed));
        state.SetIterationTime(busy / 1000);
        worstStall = std::max(worstStall, stall);
        window.controller->stop();
    }
    state.counters["ui_stall_max_ms"] = worstStall;
    state.counters["press_to_playing_max_ms"] = worstWait;
    state.counters["play_call_max_ms"] = worstCall;
    state.counters["probe_stall_max_ms"] = worstProbed;
}
BENCHMARK(BM_PlayLoudLargeSong)
    ->Args({std::int64_t{20} * 1024 * 1024, 1})
    ->Args({std::int64_t{20} * 1024 * 1024, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Runs the event loop for `ms` milliseconds.
void runEventsFor(int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

enum class TransportStep : std::int64_t { play, seek, loudnessOn, loudnessOffThenPlay };

// One transport step on the freshly loaded 20 MB song, set up as a user gets there; ui_stall_max_ms is
// the longest gap between turns of the event loop (StallProbe) from the step to 300 ms after it, workers
// included. play: Play on the stopped song. seek: a jump to the middle while playing. loudnessOn: the
// switch turned on while stopped, until its worker is done. loudnessOffThenPlay: after a play with
// Loudness on, the switch turned off and Play pressed.
void BM_TransportOnLargeSong(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = writeLargeSong(folder, std::size_t(state.range(0)));
    const auto step = TransportStep(state.range(1));
    Window window;
    MainViewController& controller = *window.controller;
    double worstStall = 0;
    for (auto _ : state) {
        controller.clearLoadedMIDI();
        controller.load(path.toStdString());
        window.waitForLoad();
        if (step == TransportStep::seek) {
            controller.playPause();
        } else if (step == TransportStep::loudnessOffThenPlay) {
            controller.toggleLoudness();
            QThreadPool::globalInstance()->waitForDone();
            controller.playPause();
            while (controller.player().mode() != PlaybackMode::playing) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            controller.stop();
        }
        runEventsFor(100);

        StallProbe probe;
        const Clock::time_point start = Clock::now();
        switch (step) {
        case TransportStep::play:
            controller.playPause();
            break;
        case TransportStep::seek:
            controller.seek(controller.player().duration() / 2);
            break;
        case TransportStep::loudnessOn:
            controller.toggleLoudness();
            break;
        case TransportStep::loudnessOffThenPlay:
            controller.toggleLoudness();
            controller.playPause();
            break;
        }
        const double call = milliseconds(Clock::now() - start);
        runEventsFor(300);
        if (step == TransportStep::loudnessOn) {
            while (QThreadPool::globalInstance()->activeThreadCount() > 0 ||
                   !controller.playbackState().hasPreparedLoudVariant()) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
        }
        const double stall = probe.stop();
        state.SetIterationTime(call / 1000);
        worstStall = std::max(worstStall, stall);
        controller.stop();
    }
    state.counters["ui_stall_max_ms"] = worstStall;
}
BENCHMARK(BM_TransportOnLargeSong)
    ->ArgsProduct({{std::int64_t{20} * 1024 * 1024}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A loaded, paused window for one second: how many timers fire and how much CPU the process takes.
void BM_IdleWindow(benchmark::State& state) {
    Window window;
    window.controller->load(PARVEL_DEMO_SONG);
    window.waitForLoad();
    window.controller->playPause();
    QElapsedTimer played;
    played.start();
    while (played.elapsed() < 200) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    window.controller->playPause();
    QApplication::processEvents();
    TimerCounter counter;
    double cpu = 0;
    for (auto _ : state) {
        qApp->installEventFilter(&counter);
        const double cpuStart = processCPUSeconds();
        // The one timer that ends the second is the benchmark's, not the window's.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu = processCPUSeconds() - cpuStart;
        qApp->removeEventFilter(&counter);
        counter.count -= 1;
    }
    state.counters["timer_events_per_s"] = counter.count;
    state.counters["cpu_ms_per_s"] = cpu * 1000;
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace parvel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XCTestConfigurationFilePath", "bench");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
