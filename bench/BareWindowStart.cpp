// The floor under the program's start-up: a bare Qt window of the main window's size (480 × 480) that
// reports its first painted frame as `parvel` does with PARVEL_FIRST_FRAME_REPORT=quit, and quits.
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

const auto processStart = std::chrono::steady_clock::now();

class BareWindow : public QWidget {
    Q_OBJECT

public:
    BareWindow() { setFixedSize(480, 480); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// One stderr line once the first paint and its flush to the screen are done; then quits.
class FirstFrameReporter : public QObject {
    Q_OBJECT

public:
    explicit FirstFrameReporter(QWidget& view) : QObject(&view) { view.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                const auto elapsed = std::chrono::duration<double, std::milli>(
                    std::chrono::steady_clock::now() - processStart);
                std::fprintf(stderr, "bare window: first frame painted %.1f ms after start\n",
                             elapsed.count());
                std::fflush(stderr);
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    new FirstFrameReporter(window);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.show();
    return QApplication::exec();
}

#include "BareWindowStart.moc"
