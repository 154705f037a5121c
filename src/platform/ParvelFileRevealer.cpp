#include "platform/ParvelFileRevealer.h"

#include <QFileInfo>
#include <QUrl>

namespace parvel::ParvelFileRevealer {

void reveal(ParvelDesktopHandOffs& handOffs, const std::optional<QString>& filePath) {
    if (!filePath || filePath->isEmpty()) {
        handOffs.beep();
        return;
    }
    const QFileInfo file(*filePath);
    if (handOffs.showItemsInFileManager({QUrl::fromLocalFile(file.absoluteFilePath())})) {
        return;
    }
    if (!handOffs.openURL(QUrl::fromLocalFile(file.absolutePath()))) {
        handOffs.beep();
    }
}

} // namespace parvel::ParvelFileRevealer
