#include "Gallery.h"
#include "GalleryPages.h"

#include "ui/DropTargetPanel.h"
#include "ui/RetroTheme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

namespace parvel::gallery {

void addDropPanelShots(Gallery& gallery) {
    const QSize size(432, 72);
    const QString view = QStringLiteral("DropTargetPanel");
    gallery.add({view, QStringLiteral("empty"), size, RetroTheme::panel(),
                 [] { return std::make_unique<DropTargetPanel>(); }});
    gallery.add({view, QStringLiteral("hovered"), size, RetroTheme::panel(),
                 [] { return std::make_unique<DropTargetPanel>(); },
                 [](QWidget& panel) {
                     QMimeData data;
                     data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/song.mid"))});
                     QDragEnterEvent enter(QPoint(200, 36), Qt::CopyAction, &data, Qt::LeftButton,
                                           Qt::NoModifier);
                     QApplication::sendEvent(&panel, &enter);
                 }});
    gallery.add({view, QStringLiteral("loaded"), size, RetroTheme::panel(), [] {
                     auto panel = std::make_unique<DropTargetPanel>();
                     panel->setLoaded(true);
                     return panel;
                 }});
}

} // namespace parvel::gallery
