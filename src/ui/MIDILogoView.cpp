#include "ui/MIDILogoView.h"

#include <QPainter>

// Resources of a static library are registered by hand, outside any namespace.
static void registerArtwork() {
    Q_INIT_RESOURCE(parvel_artwork);
}

namespace parvel {

const QString& MIDILogoView::artworkPath() {
    static const QString path = QStringLiteral(":/artwork/MIDI_LOGO.svg");
    return path;
}

MIDILogoView::MIDILogoView(QWidget* parent) : QWidget(parent) {
    registerArtwork();
    renderer_.load(artworkPath());
    renderer_.setAspectRatioMode(Qt::KeepAspectRatio);
}

QSize MIDILogoView::sizeHint() const {
    const QSize natural = renderer_.defaultSize();
    if (natural.isEmpty()) {
        return {0, 36};
    }
    return {natural.width() * 36 / natural.height(), 36};
}

void MIDILogoView::paintEvent(QPaintEvent*) {
    if (!renderer_.isValid()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_.render(&painter, rect());
}

} // namespace parvel
