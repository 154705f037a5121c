// parvel-ui-gallery OUTDIR: every view of the face in each of its states, as VIEW-STATE.png files at
// scale 1, and all of them on one contact sheet, face-parts.png.

#include "Gallery.h"
#include "GalleryPages.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication application(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        err << "usage: parvel-ui-gallery OUTDIR\n";
        return 2;
    }
    const QDir out(arguments.at(1));
    if (!QDir().mkpath(out.path())) {
        err << "parvel-ui-gallery: cannot create " << out.path() << "\n";
        return 1;
    }

    parvel::gallery::Gallery gallery;
    parvel::gallery::addRetroControlsShots(gallery);
    parvel::gallery::addCounterShots(gallery);
    parvel::gallery::addActivityShots(gallery);
    parvel::gallery::addTimelineShots(gallery);
    parvel::gallery::addTrackBarsShots(gallery);
    parvel::gallery::addDropPanelShots(gallery);

    std::vector<std::pair<QString, QImage>> pictures;
    for (const parvel::gallery::GalleryShot& shot : gallery.shots()) {
        const QString name = shot.view + u'-' + shot.state + QStringLiteral(".png");
        QImage image = parvel::gallery::render(shot);
        if (!image.save(out.filePath(name))) {
            err << "parvel-ui-gallery: cannot write " << out.filePath(name) << "\n";
            return 1;
        }
        pictures.emplace_back(name, std::move(image));
    }
    if (!parvel::gallery::contactSheet(pictures).save(out.filePath(QStringLiteral("face-parts.png")))) {
        err << "parvel-ui-gallery: cannot write " << out.filePath(QStringLiteral("face-parts.png")) << "\n";
        return 1;
    }
    return 0;
}
