#include "Gallery.h"
#include "GalleryPages.h"

#include "loader/ParvelFileLoader.h"
#include "ui/BlackLEDActivityView.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/RetroTheme.h"
#include "ui/SevenSegmentCounterView.h"

#include <QTextStream>

#include <string>
#include <variant>

namespace parvel::gallery {

namespace {

std::vector<MIDITrackPhraseLane> demoSongLanes() {
    const ParvelLoadOutcome outcome = ParvelFileLoader::load(PARVEL_DEMO_SONG);
    if (const auto* loaded = std::get_if<ParvelLoadedFile>(&outcome)) {
        return loaded->info.timelineLanes;
    }
    QTextStream(stderr) << "parvel-ui-gallery: the demo song " << PARVEL_DEMO_SONG << " did not load\n";
    return {};
}

// Twenty lanes of staggered phrases: more than the view has room for.
std::vector<MIDITrackPhraseLane> twentyLanes() {
    std::vector<MIDITrackPhraseLane> lanes;
    for (int j = 0; j < 20; ++j) {
        const double offset = 0.03 * j;
        lanes.push_back(
            {std::to_string(j + 1),
             {{offset, offset + 0.22}, {0.4 + offset / 2, 0.55 + offset / 2}, {0.8, 0.8 + 0.01 * j}}});
    }
    return lanes;
}

} // namespace

void addCounterShots(Gallery& gallery) {
    const struct {
        const char* state;
        const char* text;
    } states[] = {{"zero", "00:00:00.00"}, {"12-34-56-78", "12:34:56.78"}, {"eights", "88:88:88.88"}};
    for (const auto& state : states) {
        gallery.add({QStringLiteral("SevenSegmentCounterView"), QString::fromUtf8(state.state),
                     QSize(230, 56), RetroTheme::panel(), [text = QString::fromUtf8(state.text)] {
                         auto counter = std::make_unique<SevenSegmentCounterView>();
                         counter->setText(text);
                         return counter;
                     }});
    }
}

void addActivityShots(Gallery& gallery) {
    // 80.84 wide in the window's layout; widgets are whole pixels wide.
    const QSize size(81, 18);
    const QString view = QStringLiteral("BlackLEDActivityView");
    const auto make = [] { return std::make_unique<BlackLEDActivityView>(); };
    gallery.add({view, QStringLiteral("resting"), size, RetroTheme::panel(), make});
    for (int phase = 0; phase < int(BlackLEDActivityView::pattern.size()); ++phase) {
        // Stepped by hand right after the timer starts, long before its first tick.
        gallery.add({view, QStringLiteral("phase%1").arg(phase), size, RetroTheme::panel(), make,
                     [phase](QWidget& widget) {
                         auto& lights = static_cast<BlackLEDActivityView&>(widget);
                         lights.setAnimating(true);
                         for (int step = 0; step < phase; ++step) {
                             lights.advance();
                         }
                     }});
    }
}

void addTrackBarsShots(Gallery& gallery) {
    const QSize size(424, 114);
    const QString view = QStringLiteral("MIDITrackBarsView");
    gallery.add({view, QStringLiteral("placeholder"), size, RetroTheme::panel(),
                 [] { return std::make_unique<MIDITrackBarsView>(); }});
    gallery.add({view, QStringLiteral("three-tracks"), size, RetroTheme::panel(), [] {
                     auto bars = std::make_unique<MIDITrackBarsView>();
                     bars->setTrackCount(3);
                     return bars;
                 }});
    gallery.add({view, QStringLiteral("demo-song-half"), size, RetroTheme::panel(), [] {
                     auto bars = std::make_unique<MIDITrackBarsView>();
                     std::vector<MIDITrackPhraseLane> lanes = demoSongLanes();
                     bars->setTrackCount(int(lanes.size()));
                     bars->setLanes(std::move(lanes));
                     bars->setProgress(0.5);
                     return bars;
                 }});
    gallery.add({view, QStringLiteral("twenty-lanes"), size, RetroTheme::panel(), [] {
                     auto bars = std::make_unique<MIDITrackBarsView>();
                     bars->setTrackCount(20);
                     bars->setLanes(twentyLanes());
                     bars->setProgress(0.3);
                     return bars;
                 }});
}

} // namespace parvel::gallery
