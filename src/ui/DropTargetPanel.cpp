#include "ui/DropTargetPanel.h"

#include "diagnostics/ParvelBetaLog.h"
#include "loader/ParvelMIDIFileSupport.h"
#include "ui/RetroStroke.h"
#include "ui/RetroTheme.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <string>
#include <utility>

namespace parvel {

namespace {

// Written after the event has been handled, so after whatever the event's receivers log.
void queueUserAction(std::string message, const char* function) {
    ParvelBetaLog::postFromAnyThread(
        [message = std::move(message), function](ParvelBetaLog& log) { log.userAction(message, function); });
}

} // namespace

DropTargetPanel::DropTargetPanel(QWidget* parent) : RetroPanelView(parent) {
    setAcceptDrops(true);
}

void DropTargetPanel::setLoaded(bool loaded) {
    loaded_ = loaded;
    update();
}

void DropTargetPanel::setHovering(bool hovering) {
    hovering_ = hovering;
    update();
}

QUrl DropTargetPanel::acceptedFile(const QMimeData& data) {
    // Only file URLs count; the first decides, any others are ignored.
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const std::filesystem::path path(QFile::encodeName(url.toLocalFile()).toStdString());
        return ParvelMIDIFileSupport::isSupported(path) ? url : QUrl();
    }
    return {};
}

void DropTargetPanel::paintEvent(QPaintEvent* event) {
    RetroPanelView::paintEvent(event);
    QPainter painter(this);
    const QRectF inner = QRectF(rect()).adjusted(outlineInset, outlineInset, -outlineInset, -outlineInset);
    if (loaded_) {
        painter.fillRect(inner.adjusted(fillInset, fillInset, -fillInset, -fillInset),
                         RetroTheme::loadedFill());
    }

    // The dashes start at the bottom-left corner and run along the bottom edge first: the y-up rectangle
    // path (minX, minY) -> (maxX, minY) -> (maxX, maxY) -> (minX, maxY), mirrored into y-down coordinates.
    QPainterPath outline;
    outline.moveTo(inner.bottomLeft());
    outline.lineTo(inner.bottomRight());
    outline.lineTo(inner.topRight());
    outline.lineTo(inner.topLeft());
    outline.closeSubpath();
    const qreal width = hovering_ ? 4 : 1;
    QPen pen = retroPen(RetroTheme::ink(), width);
    // Qt measures dashes in pen widths: 8 on, 6 off in pixels.
    pen.setDashPattern({8 / width, 6 / width});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void DropTargetPanel::dragEnterEvent(QDragEnterEvent* event) {
    setHovering(true);
    queueUserAction("Dragged file over MIDI drop panel", "DropTargetPanel.draggingEntered");
    // Taken whatever the drag carries, so that the panel follows it and hears it leave; what the source
    // goes by is the answer to the move that always comes next.
    answer(*event);
    event->accept();
}

void DropTargetPanel::dragMoveEvent(QDragMoveEvent* event) {
    answer(*event);
}

// A move's answer tells the source whether a drop here would be taken; X11 drag sources decide by it
// alone (not by what the drop itself answers), so a file the loader cannot open is refused here.
void DropTargetPanel::answer(QDragMoveEvent& event) {
    refusing_ = !event.mimeData() || acceptedFile(*event.mimeData()).isEmpty();
    if (refusing_) {
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
    } else {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    }
}

void DropTargetPanel::dragLeaveEvent(QDragLeaveEvent*) {
    setHovering(false);
    // A refused drag is never dropped: released over the panel, the source gives it up, and that reaches
    // the panel as a leave with the pointer still over it.
    if (std::exchange(refusing_, false) && isVisible() && rect().contains(mapFromGlobal(QCursor::pos()))) {
        queueUserAction("Dropped unsupported file on MIDI drop panel",
                        "DropTargetPanel.performDragOperation");
    }
}

void DropTargetPanel::dropEvent(QDropEvent* event) {
    setHovering(false);
    refusing_ = false;
    const QUrl file = event->mimeData() ? acceptedFile(*event->mimeData()) : QUrl();
    if (file.isEmpty()) {
        queueUserAction("Dropped unsupported file on MIDI drop panel",
                        "DropTargetPanel.performDragOperation");
        // The platform hands the drop action on to the source even with the event ignored.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    queueUserAction("Dropped MIDI-compatible file " + QFileInfo(file.toLocalFile()).fileName().toStdString(),
                    "DropTargetPanel.performDragOperation");
    emit fileDropped(file);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace parvel
