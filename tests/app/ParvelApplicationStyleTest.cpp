#include "app/ParvelApplicationStyle.h"

#include "AppTestSupport.h"

#include <QIcon>
#include <QImage>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace parvel {
namespace {

// The style underneath, counting how often the overflow button's icon is asked for.
class CountingStyle : public QProxyStyle {
    Q_OBJECT
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton) {
            ++asked;
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }

    mutable int asked = 0;
};

TEST(ParvelApplicationStyleTest, OverflowIconIsReadWhenFirstDrawnAndDrawsAsTheStyleUnderneath) {
    auto* counting = new CountingStyle;
    ParvelApplicationStyle style;
    style.setBaseStyle(counting);

    const QIcon icon = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_EQ(counting->asked, 0);

    for (const int side : {16, 32}) {
        const QImage drawn = icon.pixmap(QSize(side, side)).toImage();
        const QImage expected =
            counting->QProxyStyle::standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                .pixmap(QSize(side, side))
                .toImage();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32),
                  expected.convertToFormat(QImage::Format_ARGB32))
            << side;
    }
    EXPECT_EQ(counting->asked, 1);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.actualSize(QSize(16, 16)),
              counting->QProxyStyle::standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                  .actualSize(QSize(16, 16)));

    // Every other icon comes from the style underneath as it is.
    (void)style.standardIcon(QStyle::SP_DialogOkButton);
    EXPECT_EQ(counting->asked, 1);
}

} // namespace
} // namespace parvel

#include "ParvelApplicationStyleTest.moc"
