#include "FailedFace.h"
#include "Gallery.h"
#include "GalleryPages.h"

#include "base/MIDIFilePlayer.h"
#include "ui/MainViewController.h"
#include "ui/ParvelRootView.h"
#include "ui/RetroLabel.h"
#include "ui/RetroTheme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>

#include <filesystem>
#include <optional>
#include <string>

namespace parvel::gallery {

namespace {

// Refuses every song the face hands it, with the same error.
class RefusingPlayerFactory : public MIDIFilePlayerFactory {
public:
    explicit RefusingPlayerFactory(MIDIFilePlayerError error) : error_(std::move(error)) {}

    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError> makePlayer(ByteView) override {
        return error_;
    }

private:
    MIDIFilePlayerError error_;
};

struct FailureSample {
    const char* state;
    const char* fileName;
    QByteArray bytes; // no file at all when empty
    MIDIFilePlayerError::Kind playerAnswer = MIDIFilePlayerError::Kind::songUnplayable;
};

QByteArray header(quint16 format) {
    QByteArray bytes("MThd\0\0\0\x06", 8);
    bytes.append(char(format >> 8)).append(char(format & 0xff));
    bytes.append(QByteArray("\0\x01\x01\xe0MTrk\0\0\0\x04\0\xff\x2f\0", 16));
    return bytes;
}

QByteArray demoSong() {
    QFile file(QStringLiteral(PARVEL_DEMO_SONG));
    if (!file.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "parvel-ui-gallery: cannot read the demo song " << PARVEL_DEMO_SONG << "\n";
        return {};
    }
    return file.readAll();
}

} // namespace

FailedFace::FailedFace(MIDIFilePlayerError playerError, const std::filesystem::path& file)
    : controller_(std::make_shared<RefusingPlayerFactory>(std::move(playerError)), options()) {
    controller_.view()->setParent(this);
    controller_.load(file);
    QElapsedTimer timer;
    timer.start();
    while (controller_.statusLabel()->text() == QStringLiteral("Loading") && timer.elapsed() < 10000) {
        pool_.waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (controller_.statusLabel()->text() == QStringLiteral("Loading")) {
        QTextStream(stderr) << "parvel-ui-gallery: the load of " << QString::fromStdString(file.string())
                            << " did not end\n";
    }
}

MainViewController::Options FailedFace::options() {
    MainViewController::Options made;
    made.beep = [] {};
    made.loadPool = &pool_;
    return made;
}

void addFailedFaceShots(Gallery& gallery) {
    // The files live as long as the gallery program.
    static QTemporaryDir folder;
    using Kind = MIDIFilePlayerError::Kind;
    const FailureSample samples[] = {
        {"unreadable-file", "missing.mid", {}},
        {"invalid-midi-file", "nope.mid", QByteArray("nope")},
        {"unsupported-format-2", "format2.mid", header(2)},
        {"unsupported-format-65535", "format65535.mid", header(65535)},
        {"invalid-midi2-clip", "broken.midi2", QByteArray("SMF2CLIP\x01")},
        {"playback-error", "demo.mid", demoSong(), Kind::songUnplayable},
        {"no-soundfont", "demo.mid", demoSong(), Kind::soundFontMissing},
        {"soundfont-error", "demo.mid", demoSong(), Kind::soundFontUnreadable},
        {"no-sound-output", "demo.mid", demoSong(), Kind::audioUnavailable},
    };
    for (const FailureSample& sample : samples) {
        const QString path =
            folder.filePath(QString::fromUtf8(sample.state) + u'-' + QString::fromUtf8(sample.fileName));
        if (!sample.bytes.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(sample.bytes) != sample.bytes.size()) {
                QTextStream(stderr) << "parvel-ui-gallery: cannot write " << path << "\n";
            }
        }
        const std::filesystem::path file(QFile::encodeName(path).toStdString());
        const MIDIFilePlayerError error{"refused by the gallery", sample.playerAnswer};
        gallery.add({QStringLiteral("failedFace"), QString::fromUtf8(sample.state),
                     QSize(ParvelRootView::side, ParvelRootView::side), RetroTheme::paper(),
                     [error, file] { return std::make_unique<FailedFace>(error, file); }});
    }
}

} // namespace parvel::gallery
