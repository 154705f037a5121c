#pragma once

#include <QSvgRenderer>
#include <QWidget>

namespace parvel {

// Shows the "MIDI_LOGO" artwork scaled proportionally into the view and centred. Empty when the artwork
// cannot be read.
class MIDILogoView : public QWidget {
    Q_OBJECT
public:
    static const QString& artworkPath(); // ":/artwork/MIDI_LOGO.svg"

    explicit MIDILogoView(QWidget* parent = nullptr);

    [[nodiscard]] bool hasArtwork() const { return renderer_.isValid(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer renderer_;
};

} // namespace parvel
