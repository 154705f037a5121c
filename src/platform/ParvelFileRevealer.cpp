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
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    handOffs.showItemsInFileManager({QUrl::fromLocalFile(file.absoluteFilePath())},
                                    [&handOffs, folder](bool answered) {
                                        if (!answered && !handOffs.openURL(folder)) {
                                            handOffs.beep();
                                        }
                                    });
}

} // namespace parvel::ParvelFileRevealer
