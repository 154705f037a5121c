#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>

class QWidget;

// The palette and fonts of the retro face. Every value is made once, on first use (a QGuiApplication must
// exist by then), and never changes. Font sizes are pixels.
namespace parvel::RetroTheme {

const QColor& paper();
const QColor& panel();
const QColor& ink();
const QColor& activeFill();
const QColor& blueShadow();
// The fill of the loaded indicators (the drop panel's and the loaded rectangle's): the paper colour.
const QColor& loadedFill();

const QFont& mono();     // 14 regular
const QFont& small();    // 10 regular
const QFont& display();  // 12 semibold
const QFont& title();    // 18 medium
const QFont& songName(); // 24 semibold
const QFont& module();   // display()

// 8 medium: the track-bar lane labels.
const QFont& laneLabel();
// The application's default (proportional) font at 10: the track bars' placeholder text.
const QFont& placeholder();

// The monospaced family the fonts use: JetBrains Mono when installed, else the system's fixed font.
const QString& monospacedFamily();

// A hard (unblurred) blueShadow() copy of the widget's drawing, moved by offset in widget coordinates
// (y down: (1, 1) is one pixel right and one down).
void applyBlueShadow(QWidget& widget, QPointF offset);

} // namespace parvel::RetroTheme
