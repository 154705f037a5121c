// Draws the maker's logo of the about panel, resources/HalvernLogo.png (our own artwork):
//     parvel-draw-halvern-logo resources/HalvernLogo.png
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        return 2;
    }
    const QColor orange(199, 82, 5);
    const QColor cream(246, 239, 228);
    const QColor brown(107, 74, 51);

    QImage image(520, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The badge: a rounded square holding an "H" whose bar rises to the right.
    painter.setPen(Qt::NoPen);
    painter.setBrush(orange);
    painter.drawRoundedRect(QRectF(8, 16, 128, 128), 24, 24);
    painter.setBrush(cream);
    painter.drawRect(QRectF(36, 38, 22, 84));
    painter.drawRect(QRectF(86, 38, 22, 84));
    QPainterPath bar;
    bar.moveTo(58, 90);
    bar.lineTo(86, 70);
    bar.lineTo(86, 88);
    bar.lineTo(58, 108);
    bar.closeSubpath();
    painter.drawPath(bar);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setBold(true);
    name.setPixelSize(62);
    name.setLetterSpacing(QFont::PercentageSpacing, 104);
    painter.setFont(name);
    painter.setPen(orange);
    painter.drawText(QRectF(156, 18, 364, 80), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("HALVERN"));

    painter.fillRect(QRectF(160, 102, 340, 4), orange);

    QFont software(QStringLiteral("DejaVu Sans"));
    software.setPixelSize(26);
    software.setLetterSpacing(QFont::AbsoluteSpacing, 9);
    painter.setFont(software);
    painter.setPen(brown);
    painter.drawText(QRectF(160, 110, 360, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SOFTWARE"));
    painter.end();

    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
