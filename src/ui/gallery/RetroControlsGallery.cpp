#include "Gallery.h"
#include "GalleryPages.h"

#include "ui/LoadedBlueRectangleView.h"
#include "ui/MIDILogoView.h"
#include "ui/ParvelRootView.h"
#include "ui/RetroButton.h"
#include "ui/RetroLabel.h"
#include "ui/RetroPanelView.h"
#include "ui/RetroTheme.h"

namespace parvel::gallery {

namespace {

void addButton(Gallery& gallery, const QString& view, const QString& title, int width) {
    const QSize size(width, 40);
    const QColor backdrop = RetroTheme::panel();
    auto make = [title] { return std::make_unique<RetroButton>(title); };
    gallery.add({view, QStringLiteral("enabled"), size, backdrop, make});
    gallery.add({view, QStringLiteral("pressed"), size, backdrop, make,
                 [](QWidget& button) { static_cast<RetroButton&>(button).setDown(true); }});
    gallery.add({view, QStringLiteral("disabled"), size, backdrop, [title] {
                     auto button = std::make_unique<RetroButton>(title);
                     button->setEnabled(false);
                     return button;
                 }});
}

struct LabelSample {
    QString view;
    QString initial;
    QString tooLong;
    const QFont& font;
    int width;
    bool elideMiddle = false;
    bool blueShadow = false;
};

void addLabel(Gallery& gallery, const LabelSample& sample) {
    const int height = RetroLabel(sample.initial, sample.font).sizeHint().height();
    const QSize size(sample.width, height);
    for (const auto& [state, shownText] : {std::pair{QStringLiteral("initial"), sample.initial},
                                           std::pair{QStringLiteral("long"), sample.tooLong}}) {
        const QString text = shownText;
        gallery.add({sample.view, state, size, RetroTheme::panel(), [sample, text] {
                         auto label = std::make_unique<RetroLabel>(text, sample.font);
                         if (sample.elideMiddle) {
                             label->setElideMode(Qt::ElideMiddle);
                         }
                         if (sample.blueShadow) {
                             RetroTheme::applyBlueShadow(*label, QPointF(1, 1));
                         }
                         return label;
                     }});
    }
}

// The module zone as the window shows it: the indicator with the "GM Module" label and the logo inside.
std::unique_ptr<QWidget> moduleZone(bool loaded) {
    auto zone = std::make_unique<LoadedBlueRectangleView>();
    zone->setLoaded(loaded);
    zone->resize(100, 68);
    if (loaded) {
        auto* label =
            new RetroLabel(QStringLiteral("GM Module"), RetroTheme::module(), Qt::AlignCenter, zone.get());
        RetroTheme::applyBlueShadow(*label, QPointF(1, 1));
        const QSize labelSize = label->sizeHint();
        label->setGeometry((100 - labelSize.width()) / 2, 6, labelSize.width(), labelSize.height());
        auto* logo = new MIDILogoView(zone.get());
        RetroTheme::applyBlueShadow(*logo, QPointF(1, 1));
        const int logoWidth = std::min(logo->sizeHint().width(), 94);
        logo->setGeometry((100 - logoWidth) / 2, 6 + labelSize.height(), logoWidth, 36);
    }
    return zone;
}

} // namespace

void addRetroControlsShots(Gallery& gallery) {
    gallery.add({QStringLiteral("ParvelRootView"), QStringLiteral("withPanel"), QSize(480, 480),
                 RetroTheme::paper(), [] {
                     auto root = std::make_unique<ParvelRootView>();
                     (new RetroPanelView(root.get()))->setGeometry(12, 12, 456, 456);
                     return root;
                 }});

    addButton(gallery, QStringLiteral("clearButton"), QStringLiteral("Clear"), 68);
    addButton(gallery, QStringLiteral("rtzButton"), QStringLiteral("RTZ"), 60);
    addButton(gallery, QStringLiteral("playPauseButton"), QStringLiteral("Play"), 92);
    addButton(gallery, QStringLiteral("stopButton"), QStringLiteral("Stop"), 68);
    addButton(gallery, QStringLiteral("loudnessButton"), QStringLiteral("Loudness"), 100);

    const LabelSample labels[] = {
        {"titleLabel", "PARVEL", "PARVEL RETRO MIDI FILE PLAYER - PALE CYAN EDITION FOR THE DESK",
         RetroTheme::title(), 432},
        {"fileLabel", "DROP MIDI FILE",
         "Symphony No. 9 in D minor, Op. 125 - IV. Presto, Allegro assai (complete take 3).mid",
         RetroTheme::songName(), 408, true, true},
        {"tempoLabel", "---.--- BPS", "12345.678 BPS", RetroTheme::display(), 91},
        {"keyLabel", "KEY --", "KEY Gb major", RetroTheme::display(), 91},
        {"tracksLabel", "0 Tracks", "1024 Tracks", RetroTheme::display(), 78},
        {"lengthLabel", "LENGTH 00:00:00.00", "LENGTH 1234:56:07.89 total", RetroTheme::display(), 160},
        {"progressLabel", "PROGRESS 00:00:00.00",
         "PROGRESS 12:34:56.78 OF 99:59:59.99 WITH LOUDNESS ON AND EVERY TRACK SOUNDING",
         RetroTheme::display(), 432},
        {"gmModuleLabel", "GM Module", "GM Module (General MIDI Level 2)", RetroTheme::module(), 100, false,
         true},
        {"statusLabel", "READY", "Loaded MIDI 2.0 clip", RetroTheme::small(), 86},
    };
    for (const LabelSample& sample : labels) {
        addLabel(gallery, sample);
    }

    for (const bool loaded : {false, true}) {
        gallery.add({QStringLiteral("moduleZone"),
                     loaded ? QStringLiteral("loaded") : QStringLiteral("empty"), QSize(100, 68),
                     RetroTheme::panel(), [loaded] { return moduleZone(loaded); }});
    }
}

} // namespace parvel::gallery
