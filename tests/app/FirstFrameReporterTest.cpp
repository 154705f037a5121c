#include "app/FirstFrameReporter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace parvel {
namespace {

// One line after the first paint of the watched view, none after later paints; the reporter is the
// view's child and goes with it.
TEST(FirstFrameReporterTest, WritesOneLineAfterTheFirstPaintOnly) {
    auto* view = new QWidget;
    view->resize(40, 40);
    new FirstFrameReporter(*view);
    ASSERT_NE(view->findChild<FirstFrameReporter*>(), nullptr);

    ::testing::internal::CaptureStderr();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    view->repaint();
    QCoreApplication::processEvents();
    view->repaint();
    QCoreApplication::processEvents();
    const QString written = QString::fromStdString(::testing::internal::GetCapturedStderr());

    const QRegularExpression line(QStringLiteral("^parvel: first frame painted \\d+\\.\\d ms after start$"),
                                  QRegularExpression::MultilineOption);
    EXPECT_EQ(written.count(line), 1) << written.toStdString();

    const QPointer<FirstFrameReporter> reporter = view->findChild<FirstFrameReporter*>();
    delete view;
    EXPECT_TRUE(reporter.isNull());
}

} // namespace
} // namespace parvel
