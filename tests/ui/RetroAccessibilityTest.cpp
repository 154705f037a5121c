// What a screen reader is told about the face's own views.
#include "ui/RetroAccessibility.h"
#include "ui/BlackLEDActivityView.h"
#include "ui/DropTargetPanel.h"
#include "ui/LoadedBlueRectangleView.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/RetroLabel.h"
#include "ui/RetroTheme.h"
#include "ui/RetroTimelineView.h"
#include "ui/SevenSegmentCounterView.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

#include <gtest/gtest.h>

#include <vector>

namespace parvel {
namespace {

QString text(QObject& object, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&object);
    return accessible ? accessible->text(kind) : QStringLiteral("<none>");
}

QString readText(QObject& object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&object);
    QAccessibleTextInterface* readable = accessible ? accessible->textInterface() : nullptr;
    return readable ? readable->text(0, readable->characterCount()) : QStringLiteral("<no text>");
}

TEST(RetroAccessibilityTest, TheCounterIsStaticTextThatReadsItsTime) {
    SevenSegmentCounterView counter;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&counter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(text(counter, QAccessible::Name), "Time Counter");
    EXPECT_EQ(text(counter, QAccessible::Value), "00:00:00.00");
    EXPECT_EQ(readText(counter), "00:00:00.00");
    EXPECT_TRUE(accessible->state().readOnly);

    counter.setText(QStringLiteral("00:01:23.45"));
    EXPECT_EQ(text(counter, QAccessible::Value), "00:01:23.45");
    EXPECT_EQ(readText(counter), "00:01:23.45");
    EXPECT_EQ(accessible->textInterface()->text(3, 5), "01");
}

// The label's whole text, also where it shows it shortened, and what the field is as its description.
TEST(RetroAccessibilityTest, ALabelReadsItsWholeTextEvenWhenItShowsItShortened) {
    const QString failure =
        QStringLiteral("The file is not a Standard MIDI File or does not contain valid MIDI data.");
    RetroLabel label(QStringLiteral("DROP MIDI FILE"), RetroTheme::songName());
    label.setAccessibleDescription(QStringLiteral("File"));
    label.resize(120, label.sizeHint().height());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(text(label, QAccessible::Name), "DROP MIDI FILE");

    label.setText(failure);
    ASSERT_NE(label.QLabel::text(), failure);
    EXPECT_EQ(text(label, QAccessible::Name), failure);
    EXPECT_EQ(text(label, QAccessible::Value), failure);
    EXPECT_EQ(readText(label), failure);
    EXPECT_EQ(text(label, QAccessible::Description), "File");
}

TEST(RetroAccessibilityTest, TheTimelineIsASliderOverTheSongsSecondsThatAlsoSeeks) {
    RetroTimelineView timeline;
    timeline.resize(424, 40);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&timeline);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(text(timeline, QAccessible::Name), "Timeline");
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->maximumValue().toDouble(), 0.0);
    EXPECT_EQ(value->currentValue().toDouble(), 0.0);

    timeline.setDuration(80);
    timeline.setPosition(12.5);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 80.0);
    EXPECT_EQ(value->currentValue().toDouble(), 12.5);
    EXPECT_EQ(value->minimumStepSize().toDouble(), RetroTimelineView::arrowStep);
    EXPECT_EQ(text(timeline, QAccessible::Value), "00:00:12.50");
    timeline.setPosition(95);
    EXPECT_EQ(value->currentValue().toDouble(), 80.0);

    std::vector<double> seeks;
    QObject::connect(&timeline, &RetroTimelineView::seekRequested, &timeline,
                     [&seeks](double seconds) { seeks.push_back(seconds); });
    value->setCurrentValue(30.0);
    value->setCurrentValue(-4.0);
    EXPECT_EQ(seeks, (std::vector<double>{30, 0}));
}

TEST(RetroAccessibilityTest, TheViewsThatDrawTheirStateGiveItAsTheirValue) {
    RetroAccessibility::install();
    DropTargetPanel panel;
    LoadedBlueRectangleView zone;
    BlackLEDActivityView lights;
    MIDITrackBarsView bars;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel)->role(), QAccessible::Grouping);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&lights)->role(), QAccessible::Animation);
    EXPECT_EQ(text(panel, QAccessible::Value), "No file loaded");
    EXPECT_EQ(text(zone, QAccessible::Value), "No file loaded");
    EXPECT_EQ(text(lights, QAccessible::Value), "Resting");
    EXPECT_EQ(text(bars, QAccessible::Value), "0 Tracks");

    panel.setLoaded(true);
    zone.setLoaded(true);
    lights.setAnimating(true);
    bars.setTrackCount(5);
    EXPECT_EQ(text(panel, QAccessible::Value), "File loaded");
    EXPECT_EQ(text(zone, QAccessible::Description), "File loaded");
    EXPECT_EQ(text(lights, QAccessible::Description), "Running");
    EXPECT_EQ(text(bars, QAccessible::Value), "5 Tracks");
    lights.setAnimating(false);
    bars.setAccessibleDescription(QStringLiteral("Phrases per track"));
    EXPECT_EQ(text(bars, QAccessible::Description), "Phrases per track");
}

} // namespace
} // namespace parvel
