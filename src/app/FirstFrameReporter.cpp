#include "app/FirstFrameReporter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace parvel {

namespace {

const auto processStart = std::chrono::steady_clock::now();

} // namespace

FirstFrameReporter::FirstFrameReporter(QWidget& view) : QObject(&view) {
    view.installEventFilter(this);
}

bool FirstFrameReporter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !seen_) {
        seen_ = true;
        watched->removeEventFilter(this);
        // Queued, so it runs once the paint and its flush to the screen are done.
        QTimer::singleShot(0, this, [] {
            const auto elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart);
            std::fprintf(stderr, "parvel: first frame painted %.1f ms after start\n", elapsed.count());
            std::fflush(stderr);
            const char* report = std::getenv("PARVEL_FIRST_FRAME_REPORT"); // NOLINT(concurrency-mt-unsafe)
            if (report && std::string_view(report) == "quit") {
                QCoreApplication::quit();
            }
        });
    }
    return false;
}

} // namespace parvel
