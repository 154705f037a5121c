#include "ui/RetroTheme.h"

#include "diagnostics/ParvelBetaLog.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QWidget>

namespace parvel::RetroTheme {

namespace {

const QString preferredFamily = QStringLiteral("JetBrains Mono");

QFont monospaced(int pixelSize, QFont::Weight weight) {
    QFont font = monospacedFamily() == preferredFamily ? QFont(preferredFamily)
                                                       : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

const QColor& paper() {
    static const QColor colour = QColor::fromRgbF(0.86f, 0.97f, 0.97f, 1.0f);
    return colour;
}

const QColor& panel() {
    static const QColor colour = QColor::fromRgbF(0.91f, 0.99f, 0.99f, 1.0f);
    return colour;
}

const QColor& ink() {
    static const QColor colour = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f);
    return colour;
}

const QColor& activeFill() {
    static const QColor colour = QColor::fromRgbF(0.05f, 0.05f, 0.05f, 1.0f);
    return colour;
}

const QColor& blueShadow() {
    static const QColor colour = QColor::fromRgbF(0.42f, 0.82f, 0.94f, 0.65f);
    return colour;
}

const QColor& loadedFill() {
    return paper();
}

const QString& monospacedFamily() {
    static const QString family = [] {
        if (QFontDatabase::families().contains(preferredFamily)) {
            return preferredFamily;
        }
        QString fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        ParvelBetaLog::shared().procedure("RetroTheme.monospacedFamily",
                                          "JetBrains Mono is not installed; using the system fixed font " +
                                              fallback.toStdString());
        return fallback;
    }();
    return family;
}

const QFont& mono() {
    static const QFont font = monospaced(14, QFont::Normal);
    return font;
}

const QFont& small() {
    static const QFont font = monospaced(10, QFont::Normal);
    return font;
}

const QFont& display() {
    static const QFont font = monospaced(12, QFont::DemiBold);
    return font;
}

const QFont& title() {
    static const QFont font = monospaced(18, QFont::Medium);
    return font;
}

const QFont& songName() {
    static const QFont font = monospaced(24, QFont::DemiBold);
    return font;
}

const QFont& module() {
    return display();
}

const QFont& laneLabel() {
    static const QFont font = monospaced(8, QFont::Medium);
    return font;
}

const QFont& placeholder() {
    static const QFont font = [] {
        QFont system = QGuiApplication::font();
        system.setPixelSize(10);
        return system;
    }();
    return font;
}

void applyBlueShadow(QWidget& widget, QPointF offset) {
    auto* shadow = new QGraphicsDropShadowEffect(&widget);
    shadow->setColor(blueShadow());
    shadow->setBlurRadius(0);
    shadow->setOffset(offset);
    widget.setGraphicsEffect(shadow);
}

} // namespace parvel::RetroTheme
