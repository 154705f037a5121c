#include "app/ParvelWindowPlacementStore.h"

#include "AppTestSupport.h"
#include "platform/ParvelUserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

namespace parvel {
namespace {

using Frames = std::vector<QRectF>;

const QSizeF window(480, 480);
const QRectF laptop(0, 0, 1440, 875);

std::string show(const QRectF& r) {
    return ParvelWindowPlacementStore::text(r);
}

class ParvelWindowPlacementStoreTest : public ::testing::Test {
protected:
    ParvelUserDefaults defaults{testing::freshSandboxPath(QStringLiteral("placement")) +
                                QStringLiteral(".ini")};
    ParvelWindowPlacementStore store{defaults};
};

TEST_F(ParvelWindowPlacementStoreTest, LaunchFrameForEveryKindOfSavedValueAndScreenList) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        Frames screens;
        QRectF expected;
    };
    const QRectF left(-1920, 0, 1920, 1080);
    const QRectF a(0, 0, 1000, 1000);
    const QRectF b(1000, 0, 1000, 1000);
    const std::vector<Case> cases = {
        {"saved origin on the screen is kept", "{{100, 100}, {480, 480}}", {laptop}, {100, 100, 480, 480}},
        {"stored size is not used", "{{100, 100}, {300, 200}}", {laptop}, {100, 100, 480, 480}},
        {"pulled back inside on both axes", "{{1300, 500}, {480, 480}}", {laptop}, {960, 395, 480, 480}},
        {"touching no screen goes into the first listed",
         "{{-3000, 300}, {480, 480}}",
         {laptop, left},
         {0, 300, 480, 480}},
        {"entirely on the second screen stays there",
         "{{-1000, 100}, {480, 480}}",
         {laptop, left},
         {-1000, 100, 480, 480}},
        {"larger overlap wins", "{{800, 100}, {480, 480}}", {a, b}, {1000, 100, 480, 480}},
        {"equal overlaps: the first listed wins", "{{760, 100}, {480, 480}}", {a, b}, {520, 100, 480, 480}},
        {"equal overlaps, other order", "{{760, 100}, {480, 480}}", {b, a}, {1000, 100, 480, 480}},
        {"area smaller than the window centres on that axis",
         "{{100, 200}, {480, 480}}",
         {{0, 100, 1440, 400}},
         {100, 60, 480, 480}},
        {"nothing saved: centred on the first screen", std::nullopt, {laptop, left}, {480, 197.5, 480, 480}},
        {"not a rectangle: centred", "window at the top", {laptop}, {480, 197.5, 480, 480}},
        {"trailing text: centred", "{{100, 100}, {480, 480}} and more", {laptop}, {480, 197.5, 480, 480}},
        {"zero width: centred", "{{100, 100}, {0, 480}}", {laptop}, {480, 197.5, 480, 480}},
        {"negative height: centred", "{{100, 100}, {480, -1}}", {laptop}, {480, 197.5, 480, 480}},
        {"not-a-number part: centred", "{{nan, 100}, {480, 480}}", {laptop}, {480, 197.5, 480, 480}},
        {"infinite part: centred", "{{100, inf}, {480, 480}}", {laptop}, {480, 197.5, 480, 480}},
        {"unusable screens are skipped",
         "{{1300, 500}, {480, 480}}",
         {{0, 0, 0, 900}, {0, 0, nan, 900}, laptop},
         {960, 395, 480, 480}},
        {"centred on the first usable screen", std::nullopt, {{5, 5, 100, -3}, left}, {-1200, 300, 480, 480}},
        {"no usable screen: the saved origin unchanged",
         "{{-3000, 300}, {480, 480}}",
         {},
         {-3000, 300, 480, 480}},
        {"no usable screen and nothing saved: the origin", std::nullopt, {{0, 0, 0, 0}}, {0, 0, 480, 480}},
        {"fractions and exponents read back",
         "{{1.25e2, -0.5}, {480, 480}}",
         {{0, -100, 1440, 975}},
         {125, -0.5, 480, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved) {
            defaults.setString(ParvelWindowPlacementStore::frameKey, *c.saved);
        } else {
            defaults.removeKey(ParvelWindowPlacementStore::frameKey);
        }
        const QRectF frame = store.launchFrame(window, c.screens);
        EXPECT_EQ(show(frame), show(c.expected));
    }
}

TEST_F(ParvelWindowPlacementStoreTest, SaveStoresOnlyUsableFramesInTheTextForm) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QRectF frame;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"a usable frame", {100, 200, 480, 502}, "{{100, 200}, {480, 502}}"},
        {"fractions and negatives", {-1920.5, 0.25, 480, 480}, "{{-1920.5, 0.25}, {480, 480}}"},
        {"zero width leaves the earlier value", {5, 5, 0, 480}, "{{-1920.5, 0.25}, {480, 480}}"},
        {"infinite origin leaves the earlier value", {inf, 5, 480, 480}, "{{-1920.5, 0.25}, {480, 480}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.save(c.frame);
        EXPECT_EQ(defaults.stringForKey(ParvelWindowPlacementStore::frameKey).value_or("<none>"), c.stored);
    }
    EXPECT_EQ(show(store.launchFrame(window, {{-3000, 0, 6000, 2000}})), "{{-1920.5, 0.25}, {480, 480}}");
}

} // namespace
} // namespace parvel
