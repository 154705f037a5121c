#include "Gallery.h"
#include "GalleryPages.h"

#include "ui/RetroTheme.h"
#include "ui/RetroTimelineView.h"

#include <QApplication>
#include <QMouseEvent>

namespace parvel::gallery {

namespace {

void sendMouse(QWidget& view, QEvent::Type type, QPointF at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view.mapToGlobal(at), button, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

} // namespace

void addTimelineShots(Gallery& gallery) {
    const QSize size(424, 40);
    const QString view = QStringLiteral("RetroTimelineView");
    gallery.add({view, QStringLiteral("empty"), size, RetroTheme::panel(),
                 [] { return std::make_unique<RetroTimelineView>(); }});
    gallery.add({view, QStringLiteral("quarter"), size, RetroTheme::panel(), [] {
                     auto timeline = std::make_unique<RetroTimelineView>();
                     timeline->setDuration(200);
                     timeline->setPosition(50);
                     return timeline;
                 }});
    // As in the window, where the player's next progress report moves the handle to the sought time.
    gallery.add({view, QStringLiteral("dragging"), size, RetroTheme::panel(),
                 [] {
                     auto timeline = std::make_unique<RetroTimelineView>();
                     timeline->setDuration(200);
                     timeline->setPosition(50);
                     QObject::connect(timeline.get(), &RetroTimelineView::seekRequested, timeline.get(),
                                      &RetroTimelineView::setPosition);
                     return timeline;
                 },
                 [](QWidget& timeline) {
                     sendMouse(timeline, QEvent::MouseButtonPress, QPointF(112, 20));
                     sendMouse(timeline, QEvent::MouseMove, QPointF(200, 24));
                     sendMouse(timeline, QEvent::MouseMove, QPointF(287, 26));
                 }});
}

} // namespace parvel::gallery
