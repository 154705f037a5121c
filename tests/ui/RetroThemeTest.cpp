#include "ui/RetroTheme.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace parvel {
namespace {

TEST(RetroThemeTest, ColoursAreTheFaceValues) {
    EXPECT_EQ(RetroTheme::paper().rgba(), QColor::fromRgbF(0.86f, 0.97f, 0.97f).rgba());
    EXPECT_EQ(RetroTheme::darkBlueFill().rgba(), RetroTheme::paper().rgba());
    EXPECT_EQ(RetroTheme::ink().rgba(), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(RetroTheme::blueShadow().rgba()), qRound(0.65 * 255));
}

TEST(RetroThemeTest, FontsArePixelSizedMonospacedWeights) {
    struct Case {
        const QFont& font;
        int pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {RetroTheme::mono(), 14, QFont::Normal},       {RetroTheme::small(), 10, QFont::Normal},
        {RetroTheme::display(), 12, QFont::DemiBold},  {RetroTheme::title(), 18, QFont::Medium},
        {RetroTheme::songName(), 24, QFont::DemiBold}, {RetroTheme::module(), 12, QFont::DemiBold},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
        EXPECT_TRUE(QFontInfo(c.font).fixedPitch()) << c.font.family().toStdString();
    }
    EXPECT_EQ(&RetroTheme::module(), &RetroTheme::display());
}

} // namespace
} // namespace parvel
