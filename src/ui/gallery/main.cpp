// parvel-ui-gallery OUTDIR: every view of the face in each of its states, as VIEW-STATE.png files at
// scale 1, and all of them on one contact sheet, face-parts.png; the whole face after each way a load can
// fail, as failedFace-STATE.png files and the contact sheet face-failures.png.

#include "Gallery.h"
#include "GalleryPages.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Writes each shot of `gallery` and their contact sheet `sheetName`; false when a file cannot be written.
bool writePage(const parvel::gallery::Gallery& gallery, const QDir& out, const QString& sheetName) {
    QTextStream err(stderr);
    std::vector<std::pair<QString, QImage>> pictures;
    for (const parvel::gallery::GalleryShot& shot : gallery.shots()) {
        const QString name = shot.view + u'-' + shot.state + QStringLiteral(".png");
        QImage image = parvel::gallery::render(shot);
        if (!image.save(out.filePath(name))) {
            err << "parvel-ui-gallery: cannot write " << out.filePath(name) << "\n";
            return false;
        }
        pictures.emplace_back(name, std::move(image));
    }
    if (!parvel::gallery::contactSheet(pictures).save(out.filePath(sheetName))) {
        err << "parvel-ui-gallery: cannot write " << out.filePath(sheetName) << "\n";
        return false;
    }
    return true;
}

} // namespace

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

    parvel::gallery::Gallery parts;
    parvel::gallery::addRetroControlsShots(parts);
    parvel::gallery::addCounterShots(parts);
    parvel::gallery::addActivityShots(parts);
    parvel::gallery::addTimelineShots(parts);
    parvel::gallery::addTrackBarsShots(parts);
    parvel::gallery::addDropPanelShots(parts);

    parvel::gallery::Gallery failures;
    parvel::gallery::addFailedFaceShots(failures);

    const bool written = writePage(parts, out, QStringLiteral("face-parts.png")) &&
                         writePage(failures, out, QStringLiteral("face-failures.png"));
    return written ? 0 : 1;
}
