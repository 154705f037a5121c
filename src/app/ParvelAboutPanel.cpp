#include "app/ParvelAboutPanel.h"

#include "diagnostics/ParvelBetaLog.h"
#include "platform/ParvelDesktopHandOffs.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace parvel::ParvelAboutPanel {

namespace {

QDialog* panel = nullptr;

const QColor creditsColor = QColor::fromRgbF(0.78f, 0.32f, 0.02f, 1.0f);
const QString logoResource = QStringLiteral(":/parvel/HalvernLogo.png");
const QString iconResource = QStringLiteral(":/parvel/ParvelAppIcon.png");
constexpr int logoMaxWidth = 260;

QString textOr(const ParvelBundleInformation& information, std::string_view key, const char* fallback) {
    const auto text = information.string(key);
    return text ? QString::fromStdString(*text) : QString::fromUtf8(fallback);
}

QPixmap applicationIcon() {
    QImage named(iconResource);
    if (!named.isNull()) {
        return QPixmap::fromImage(named);
    }
    const QIcon current = QApplication::windowIcon();
    if (!current.isNull()) {
        return current.pixmap(72, 72);
    }
    QPixmap blank(72, 72);
    blank.fill(Qt::transparent);
    return blank;
}

QFont pixelFont(int size, bool bold = false) {
    QFont font = QApplication::font();
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QWidget* creditsView(QWidget* parent) {
    auto* view = new QTextBrowser(parent);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextBrowserInteraction);
    view->setOpenLinks(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    view->document()->setDocumentMargin(0);
    view->document()->setDefaultFont(pixelFont(13));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Link, creditsColor);
    palette.setColor(QPalette::Text, creditsColor);
    view->setPalette(palette);

    const std::optional<ParvelAboutCredits> credits = halvernLogoCredits();
    if (!credits) {
        return view;
    }
    const QUrl logoName(QStringLiteral("parvel-about:HalvernLogo"));
    view->document()->addResource(QTextDocument::ImageResource, logoName, credits->logo);
    const QString name = credits->webSiteName.toHtmlEscaped();
    const QString colour = creditsColor.name();
    const QString site =
        credits->webSiteURL
            ? QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                  .arg(credits->webSiteURL->toString(QUrl::FullyEncoded).toHtmlEscaped(), colour, name)
            : QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour, name);
    view->setHtml(QStringLiteral("<div align=\"center\">%1<br><br><img src=\"%2\" width=\"%3\" height=\"%4\">"
                                 "</div>")
                      .arg(site, logoName.toString())
                      .arg(credits->logo.width())
                      .arg(credits->logo.height()));
    QObject::connect(view, &QTextBrowser::anchorClicked, view,
                     [](const QUrl& url) { ParvelDesktopHandOffs::current().openURL(url); });
    return view;
}

QDialog* buildPanel() {
    auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            Qt::CustomizeWindowHint);
    dialog->setWindowTitle(QStringLiteral("Parvel"));
    dialog->setFixedSize(360, 330);

    auto* icon = new QLabel(dialog);
    icon->setFixedSize(72, 72);
    icon->setScaledContents(false);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(applicationIcon().scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto* title = new QLabel(QStringLiteral("Parvel"), dialog);
    title->setFont(pixelFont(22, true));
    title->setAlignment(Qt::AlignCenter);

    auto* version = new QLabel(versionText(), dialog);
    version->setFont(pixelFont(13));
    version->setAlignment(Qt::AlignCenter);

    QWidget* credits = creditsView(dialog);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addWidget(version);
    layout->addSpacing(22);
    auto* creditsRow = new QHBoxLayout;
    creditsRow->setContentsMargins(26, 0, 26, 0);
    creditsRow->addWidget(credits);
    layout->addLayout(creditsRow, 1);

    if (const QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    return dialog;
}

void bringToFront(QDialog* dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void showShared() {
    ParvelBetaLog::shared().userAction("Opened About/Get Info window", "ParvelAboutPanel.show");
    if (!panel) {
        // Kept for the rest of the process; closing only hides it.
        panel = buildPanel();
    }
    bringToFront(panel);
}

QDialog* existing() {
    return panel;
}

QString versionText() {
    return versionText(ParvelBundleInformation::main());
}

QString versionText(const ParvelBundleInformation& information) {
    return QStringLiteral("Version ") + textOr(information, "CFBundleShortVersionString", "1.5") +
           QStringLiteral(" (Build ") + textOr(information, "CFBundleVersion", "1") + u')';
}

QImage scaledImage(const QImage& image, int maxWidth) {
    ParvelBetaLog::shared().procedure("ParvelAboutPanel.scaledImage", "Scaling about-panel logo when needed");
    if (image.width() <= maxWidth || image.width() <= 0) {
        return image;
    }
    const int height = static_cast<int>(static_cast<long long>(maxWidth) * image.height() / image.width());
    QImage scaled(maxWidth, std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(scaled.rect(), image);
    painter.end();
    return scaled;
}

std::optional<ParvelAboutCredits> halvernLogoCredits() {
    return halvernLogoCredits(ParvelBundleInformation::main(), logoResource);
}

std::optional<ParvelAboutCredits> halvernLogoCredits(const ParvelBundleInformation& information,
                                                     const QString& logoPath) {
    ParvelBetaLog::shared().procedure("ParvelAboutPanel.halvernLogoCredits",
                                      "Preparing " + ParvelBetaLog::makerName(information) + " credits");
    const QImage logo(logoPath);
    if (logo.isNull()) {
        return std::nullopt;
    }
    ParvelAboutCredits credits;
    credits.webSiteName = textOr(information, "ParvelMakerWebSiteName", "");
    const QUrl url(textOr(information, "ParvelMakerWebSiteURL", ""), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        credits.webSiteURL = url;
    }
    credits.logo = scaledImage(logo, logoMaxWidth);
    return credits;
}

} // namespace parvel::ParvelAboutPanel
