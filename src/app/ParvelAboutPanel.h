#pragma once

#include "platform/ParvelBundleInformation.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

class QDialog;

namespace parvel {

// What the about panel credits: the maker's web site by name, linked when its address is a URL, and the
// maker's logo below it.
struct ParvelAboutCredits {
    QString webSiteName;
    std::optional<QUrl> webSiteURL;
    QImage logo;
};

// The about panel ("About Parvel", "Get Info", "Parvel Help"): icon, name, version and the maker's credits.
// Built on first use and kept for the rest of the process. Main thread only.
namespace ParvelAboutPanel {

// Builds the panel the first time, then brings it to the front.
void showShared();
// The panel once shown, else nullptr.
QDialog* existing();

// "Version " + CFBundleShortVersionString (else "1.5") + " (Build " + CFBundleVersion (else "1") + ")".
QString versionText();
QString versionText(const ParvelBundleInformation& information);

// The image scaled to maxWidth, keeping its proportions, when it is wider; else the image itself.
QImage scaledImage(const QImage& image, int maxWidth);

// The credits, with the "HalvernLogo" resource scaled to at most 260 wide; nothing without the logo.
std::optional<ParvelAboutCredits> halvernLogoCredits();
std::optional<ParvelAboutCredits> halvernLogoCredits(const ParvelBundleInformation& information,
                                                     const QString& logoPath);

} // namespace ParvelAboutPanel
} // namespace parvel
