#include "ui/RetroAccessibility.h"

#include "playback/PlaybackTimeText.h"
#include "ui/BlackLEDActivityView.h"
#include "ui/DropTargetPanel.h"
#include "ui/LoadedBlueRectangleView.h"
#include "ui/MIDILogoView.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/RetroLabel.h"
#include "ui/RetroTimelineView.h"
#include "ui/SevenSegmentCounterView.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace parvel::RetroAccessibility {

namespace {

// Read-only text that is one string, named by the view's accessible name or, without one, by the text.
class StaticTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StaticTextAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

    [[nodiscard]] virtual QString content() const = 0;

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return content();
        }
        const QString own = QAccessibleWidget::text(kind);
        return kind == QAccessible::Name && own.isEmpty() ? content() : own;
    }

    QAccessible::State state() const override {
        QAccessible::State result = QAccessibleWidget::state();
        result.readOnly = true;
        return result;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTextInterface: no selection and no caret, only the characters.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        return content().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(content().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

class CounterAccessible final : public StaticTextAccessible {
public:
    explicit CounterAccessible(SevenSegmentCounterView* counter) : StaticTextAccessible(counter) {}
    QString content() const override { return static_cast<const SevenSegmentCounterView*>(object())->text(); }
};

class LabelAccessible final : public StaticTextAccessible {
public:
    explicit LabelAccessible(RetroLabel* label) : StaticTextAccessible(label) {}
    // The whole text, also where the label shows it shortened.
    QString content() const override { return static_cast<const RetroLabel*>(object())->text(); }
};

class TimelineAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TimelineAccessible(RetroTimelineView* timeline)
        : QAccessibleWidget(timeline, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return QString::fromStdString(playbackTimeText(position()));
        }
        return QAccessibleWidget::text(kind);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleValueInterface, in seconds.
    QVariant currentValue() const override { return position(); }
    void setCurrentValue(const QVariant& value) override { timeline().seekTo(value.toDouble()); }
    QVariant maximumValue() const override { return duration(); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return RetroTimelineView::arrowStep; }

private:
    RetroTimelineView& timeline() const { return *static_cast<RetroTimelineView*>(object()); }
    double duration() const {
        const double seconds = timeline().duration();
        return seconds > 0 ? seconds : 0.0;
    }
    double position() const {
        const double seconds = timeline().position();
        return std::isfinite(seconds) ? std::clamp(seconds, 0.0, duration()) : 0.0;
    }
};

// A view that draws its state: its value, which is also its description unless it has one of its own.
class DrawnStateAccessible final : public QAccessibleWidget {
public:
    DrawnStateAccessible(QWidget* view, QAccessible::Role role, std::function<QString()> value)
        : QAccessibleWidget(view, role), value_(std::move(value)) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return value_();
        }
        const QString own = QAccessibleWidget::text(kind);
        return kind == QAccessible::Description && own.isEmpty() ? value_() : own;
    }

private:
    std::function<QString()> value_;
};

QString loadedText(bool loaded) {
    return loaded ? QStringLiteral("File loaded") : QStringLiteral("No file loaded");
}

QAccessibleInterface* drawnStateInterface(QObject* object) {
    if (auto* panel = qobject_cast<DropTargetPanel*>(object)) {
        return new DrawnStateAccessible(panel, QAccessible::Grouping,
                                        [panel] { return loadedText(panel->isLoaded()); });
    }
    if (auto* zone = qobject_cast<LoadedBlueRectangleView*>(object)) {
        return new DrawnStateAccessible(zone, QAccessible::Indicator,
                                        [zone] { return loadedText(zone->isLoaded()); });
    }
    if (auto* lights = qobject_cast<BlackLEDActivityView*>(object)) {
        return new DrawnStateAccessible(lights, QAccessible::Animation, [lights] {
            return lights->isAnimating() ? QStringLiteral("Running") : QStringLiteral("Resting");
        });
    }
    if (auto* bars = qobject_cast<MIDITrackBarsView*>(object)) {
        return new DrawnStateAccessible(bars, QAccessible::Chart, [bars] {
            return QStringLiteral("%1 Tracks").arg(std::max(bars->trackCount(), 0));
        });
    }
    if (auto* logo = qobject_cast<MIDILogoView*>(object)) {
        return new DrawnStateAccessible(logo, QAccessible::Graphic, [logo] {
            return logo->isVisible() ? QStringLiteral("Shown") : QStringLiteral("Hidden");
        });
    }
    return nullptr;
}

QAccessibleInterface* makeInterface(const QString&, QObject* object) {
    if (auto* counter = qobject_cast<SevenSegmentCounterView*>(object)) {
        return new CounterAccessible(counter);
    }
    if (auto* label = qobject_cast<RetroLabel*>(object)) {
        return new LabelAccessible(label);
    }
    if (auto* timeline = qobject_cast<RetroTimelineView*>(object)) {
        return new TimelineAccessible(timeline);
    }
    return drawnStateInterface(object);
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    (void)installed;
}

} // namespace parvel::RetroAccessibility
