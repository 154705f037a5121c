#include "Gallery.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace parvel::gallery {

QImage render(const GalleryShot& shot) {
    // The host plays the part of the view's parent in the window: its colour shows through where the
    // view draws nothing, and it draws the view's graphics effects (the hard blue shadows).
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, shot.backdrop);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.setFixedSize(shot.size);
    std::unique_ptr<QWidget> view = shot.make();
    view->setParent(&host);
    view->setGeometry(0, 0, shot.size.width(), shot.size.height());
    host.show();
    QApplication::processEvents();
    if (shot.act) {
        shot.act(*view);
        QApplication::processEvents();
    }

    QImage image(shot.size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(shot.backdrop);
    host.render(&image);
    return image;
}

QImage contactSheet(const std::vector<std::pair<QString, QImage>>& pictures) {
    constexpr int maxRowWidth = 1500;
    constexpr int gap = 16;
    constexpr int captionHeight = 16;
    QFont captionFont = QApplication::font();
    captionFont.setPixelSize(11);

    struct Placed {
        QPoint at;
        const std::pair<QString, QImage>* picture;
    };
    std::vector<Placed> placed;
    int x = gap;
    int y = gap;
    int rowHeight = 0;
    int sheetWidth = 0;
    const QFontMetrics captionMetrics(captionFont);
    for (const auto& picture : pictures) {
        const QSize size(std::max(picture.second.width(), captionMetrics.horizontalAdvance(picture.first)),
                         picture.second.height());
        if (x > gap && x + size.width() + gap > maxRowWidth) {
            x = gap;
            y += rowHeight + captionHeight + gap;
            rowHeight = 0;
        }
        placed.push_back({QPoint(x, y), &picture});
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
        sheetWidth = std::max(sheetWidth, x);
    }
    const int sheetHeight = y + rowHeight + captionHeight + gap;

    QImage sheet(std::max(sheetWidth, 1), sheetHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter painter(&sheet);
    painter.setFont(captionFont);
    for (const Placed& p : placed) {
        const QImage& image = p.picture->second;
        painter.drawImage(p.at, image);
        painter.setPen(QColor(0xb0, 0xb0, 0xb0));
        painter.drawRect(QRect(p.at - QPoint(1, 1), image.size() + QSize(1, 1)));
        painter.setPen(Qt::black);
        painter.drawText(QRect(p.at.x(), p.at.y() + image.height() + 2, sheet.width(), captionHeight),
                         Qt::AlignLeft | Qt::AlignTop, p.picture->first);
    }
    return sheet;
}

} // namespace parvel::gallery
