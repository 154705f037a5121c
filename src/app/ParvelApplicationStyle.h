#pragma once

#include <QProxyStyle>

namespace parvel {

// The application's style as Qt would pick it, except that the menu bar's overflow button gets an icon
// that is read only when it is first drawn. Reading it at once loads Qt's icon engines and every image
// format plugin before the window's first frame; the button shows only when the menus do not fit.
// Installed by the delegate before the first widget; owned by the application.
class ParvelApplicationStyle : public QProxyStyle {
    Q_OBJECT
public:
    ParvelApplicationStyle();

    [[nodiscard]] QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                                     const QWidget* widget = nullptr) const override;
};

} // namespace parvel
