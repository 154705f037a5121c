#include "app/ParvelSingleInstance.h"

#include "AppTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace parvel {
namespace {

TEST(ParvelSingleInstance, CommandLineFilesBecomeAbsolutePaths) {
    const QString here = QDir::currentPath();
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList paths;
        bool allURLs;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, false},
        {"absolute path", {"/music/a.mid"}, {"/music/a.mid"}, false},
        {"relative path", {"songs/b.mid"}, {here + "/songs/b.mid"}, false},
        {"file URL with an escaped space", {"file:///music/my%20song.mid"}, {"/music/my song.mid"}, true},
        {"file URL without a host is relative too", {"file:c.mid"}, {here + "/c.mid"}, true},
        {"URLs and paths", {"file:///music/a.mid", "b.midi"}, {"/music/a.mid", here + "/b.midi"}, false},
        {"a path with spaces is no URL", {"/music/my song.mid"}, {"/music/my song.mid"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool allURLs = !c.allURLs;
        EXPECT_EQ(absoluteFilePaths(c.arguments, &allURLs), c.paths);
        EXPECT_EQ(allURLs, c.allURLs);
    }
}

TEST(ParvelSingleInstance, NobodyListeningMeansNoneRunning) {
    const ParvelSingleInstance instance(testing::freshSandboxPath(QStringLiteral("socket")));
    EXPECT_EQ(instance.forwardToRunningInstance({QStringLiteral("/a.mid")}, 200),
              ParvelSingleInstance::Forwarding::noneRunning);
}

TEST(ParvelSingleInstance, TheSocketIsPerUserAndDisplay) {
    const QString path = ParvelSingleInstance::socketPath();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        EXPECT_TRUE(path.startsWith(runtime)) << path.toStdString();
    }
    qputenv("WAYLAND_DISPLAY", "wayland-1/x");
    EXPECT_TRUE(ParvelSingleInstance::socketPath().endsWith(QStringLiteral("parvel-wayland-1_x.socket")))
        << ParvelSingleInstance::socketPath().toStdString();
    qunsetenv("WAYLAND_DISPLAY");
}

} // namespace
} // namespace parvel
