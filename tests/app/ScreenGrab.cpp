// parvel-screen-grab FILE.png [X Y WIDTH HEIGHT]: the primary screen's picture (or that part of it), for
// looking at the application under a virtual X server.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: parvel-screen-grab FILE.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool part = argc > 5;
    const QPixmap picture =
        screen->grabWindow(0, part ? std::atoi(argv[2]) : 0, part ? std::atoi(argv[3]) : 0,
                           part ? std::atoi(argv[4]) : -1, part ? std::atoi(argv[5]) : -1);
    return picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
