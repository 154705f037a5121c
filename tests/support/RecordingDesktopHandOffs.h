#pragma once

#include "platform/ParvelDesktopHandOffs.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parvel::testing {

// The desktop as the tests see it: programs found by a table, every hand-off recorded in order, and
// answers the test chooses. Installs itself as the current hand-offs while it lives.
class RecordingDesktopHandOffs final : public ParvelDesktopHandOffs {
public:
    struct Started {
        QString program;
        QStringList arguments;
    };

    RecordingDesktopHandOffs() { ParvelDesktopHandOffs::setCurrentForTesting(this); }
    ~RecordingDesktopHandOffs() override { ParvelDesktopHandOffs::setCurrentForTesting(nullptr); }
    RecordingDesktopHandOffs(const RecordingDesktopHandOffs&) = delete;
    RecordingDesktopHandOffs& operator=(const RecordingDesktopHandOffs&) = delete;

    std::optional<QString> findProgram(const QString& name) override {
        calls.push_back("findProgram " + name.toStdString());
        const auto found = programs.find(name);
        if (found == programs.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        calls.push_back("startDetached " + program.toStdString());
        started.push_back({program, arguments});
        return startSucceeds;
    }
    bool openURL(const QUrl& url) override {
        calls.push_back("openURL");
        openedURLs.push_back(url);
        return openSucceeds;
    }
    void showItemsInFileManager(const QList<QUrl>& files, std::function<void(bool)> done) override {
        calls.push_back("showItems");
        shownItems.push_back(files);
        done(fileManagerAnswers);
    }
    void beep() override { calls.push_back("beep"); }

    std::map<QString, QString> programs{{QStringLiteral("xdg-email"), QStringLiteral("/usr/bin/xdg-email")}};
    bool startSucceeds = true;
    bool openSucceeds = true;
    bool fileManagerAnswers = true;

    std::vector<std::string> calls;
    std::vector<Started> started;
    std::vector<QUrl> openedURLs;
    std::vector<QList<QUrl>> shownItems;
};

} // namespace parvel::testing
