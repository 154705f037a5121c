// The debugging window under a long session: 100,000 (and 300,000) log lines appended one by one to a shown
// window. A line must cost the same at the end as at the start (linear total time).
#include "diagnostics/ParvelBetaLog.h"
#include "diagnostics/ParvelDebugWindowController.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void BM_DebugWindowAppendLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    constexpr int slice = 10000;
    double firstRate = 0;
    double lastRate = 0;
    for (auto _ : state) {
        parvel::ParvelDebugWindowController window(parvel::ParvelBetaLog::shared());
        window.showWindow();
        QApplication::processEvents();
        const std::string stamp = "[Jan 5, 2025 3:04:05 PM] ";
        auto sliceStart = Clock::now();
        for (int i = 0; i < lines; ++i) {
            window.append(stamp + "Playing from 00:00:" + std::to_string(i % 60) +
                          ".00 | MIDIPlayerController.play\n");
            if ((i + 1) % slice == 0) {
                // The window repaints between slices, as the event loop would let it.
                QApplication::processEvents();
                const double seconds = std::chrono::duration<double>(Clock::now() - sliceStart).count();
                const double rate = slice / seconds;
                if (i + 1 == slice) {
                    firstRate = rate;
                }
                lastRate = rate;
                sliceStart = Clock::now();
            }
        }
        benchmark::DoNotOptimize(window.textView()->blockCount());
    }
    state.counters["first_10k_lines_per_s"] = firstRate;
    state.counters["last_10k_lines_per_s"] = lastRate;
    state.counters["last_over_first"] = lastRate / firstRate;
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_DebugWindowAppendLines)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// For comparison: each line replaces the whole text, so a line costs as much as the text already shown.
void BM_ReplaceWholeTextPerLine(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QPlainTextEdit view;
        view.show();
        QString text;
        for (int i = 0; i < lines; ++i) {
            text += QStringLiteral(
                        "[Jan 5, 2025 3:04:05 PM] Playing from 00:00:%1.00 | MIDIPlayerController.play\n")
                        .arg(i % 60);
            view.setPlainText(text);
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.blockCount());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ReplaceWholeTextPerLine)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
