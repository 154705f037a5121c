#include "app/ParvelSingleInstance.h"

#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>

// Readable QStrings in test failures.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace parvel {
namespace {

using Forwarding = ParvelSingleInstance::Forwarding;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs events until `done` answers true or the time is up.
void runEventsUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The hand-off from a newcomer on another thread while this thread answers as the running copy.
Forwarding forwardWhileAnswering(const ParvelSingleInstance& newcomer, const QStringList& paths,
                                 int timeoutMilliseconds = 5000) {
    auto result = std::async(std::launch::async,
                             [&] { return newcomer.forwardToRunningInstance(paths, timeoutMilliseconds); });
    runEventsUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                   timeoutMilliseconds + 5000);
    return result.get();
}

// Sets an environment variable, or unsets it for nullopt, until the end of the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : name_(name),
          before_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedEnvironment() { set(before_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<QByteArray>& value) { value ? qputenv(name_, *value) : qunsetenv(name_); }
    const char* name_;
    std::optional<QByteArray> before_;
};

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
        {"file URL for localhost", {"file://localhost/music/a.mid"}, {"/music/a.mid"}, true},
        {"localhost in capitals", {"FILE://LocalHost/music/my%20song.mid"}, {"/music/my song.mid"}, true},
        {"file URL with an escaped line feed", {"file:///music/a%0Ab.mid"}, {"/music/a\nb.mid"}, true},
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
    EXPECT_EQ(instance.forwardToRunningInstance({QStringLiteral("/a.mid")}, 200), Forwarding::noneRunning);
}

TEST(ParvelSingleInstance, TheSocketLivesOnlyInAFolderNobodyElseCanEnter) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString tmp = scratch.filePath(QStringLiteral("tmp"));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    const QString privateFolder = tmp + QStringLiteral("/parvel-%1").arg(geteuid());
    const QString name = QStringLiteral("/parvel-none.socket");
    const ScopedEnvironment temporary("TMPDIR", QFile::encodeName(tmp));
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    const ScopedEnvironment display("DISPLAY", std::nullopt);

    using Kind = ParvelSingleInstanceError::Kind;
    struct Case {
        const char* name;
        std::optional<QString> runtime;
        std::function<void()> prepare;
        std::optional<QString> socket; // nullopt: an error of this kind
        Kind kind = Kind::folderNotPrivate;
    };
    const auto folder = [](const QString& path, mode_t mode) {
        return [path, mode] {
            ASSERT_TRUE(QDir().mkpath(path));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        };
    };
    const std::vector<Case> cases = {
        {"a private runtime folder holds it", runtime, folder(runtime, 0700), runtime + name},
        {"no runtime folder: a private folder is made", std::nullopt, [] {}, privateFolder + name},
        {"a runtime folder others can enter is passed over", runtime, folder(runtime, 0755),
         privateFolder + name},
        {"a runtime folder that does not exist is passed over", scratch.filePath(QStringLiteral("gone")),
         [] {}, privateFolder + name},
        {"the folder is there, open to others", std::nullopt, folder(privateFolder, 0777), std::nullopt},
        {"the folder is a link to a private folder", std::nullopt,
         [&] {
             folder(scratch.filePath(QStringLiteral("elsewhere")), 0700)();
             ASSERT_TRUE(QFile::link(scratch.filePath(QStringLiteral("elsewhere")), privateFolder));
         },
         std::nullopt},
        {"the folder's name is a file", std::nullopt, [&] { testing::writeFile(privateFolder, "x"); },
         std::nullopt},
        {"the temporary directory is missing", std::nullopt, [&] { QDir(tmp).removeRecursively(); },
         std::nullopt, Kind::folderNotCreated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tmp).removeRecursively();
        QDir(runtime).removeRecursively();
        QFile::remove(privateFolder);
        ASSERT_TRUE(QDir().mkpath(tmp));
        c.prepare();
        const ScopedEnvironment runtimeVariable(
            "XDG_RUNTIME_DIR", c.runtime ? std::optional(QFile::encodeName(*c.runtime)) : std::nullopt);

        const auto path = ParvelSingleInstance::socketPath();
        if (c.socket) {
            ASSERT_TRUE(path.hasValue()) << path.error().description;
            EXPECT_EQ(path.value(), *c.socket);
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(path.value()).path()).constData(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            EXPECT_EQ(status.st_uid, geteuid());
        } else {
            ASSERT_FALSE(path.hasValue()) << path.value().toStdString();
            EXPECT_EQ(path.error().kind, c.kind);
            EXPECT_THAT(path.error().description, ::testing::StartsWith(privateFolder.toStdString()));
        }
    }
}

TEST(ParvelSingleInstance, TheSocketIsPerDisplay) {
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-1/x");
    const auto path = ParvelSingleInstance::socketPath();
    ASSERT_TRUE(path.hasValue()) << path.error().description;
    EXPECT_TRUE(path.value().endsWith(QStringLiteral("/parvel-wayland-1_x.socket")))
        << path.value().toStdString();
}

// A running copy listening on a fresh socket, keeping every list of paths handed over to it.
struct RunningCopy {
    RunningCopy() {
        QObject::connect(&running, &ParvelSingleInstance::pathsHandedOver, &running,
                         [this](const QStringList& paths) { received.push_back(paths); });
    }
    QString socket = testing::freshSandboxPath(QStringLiteral("socket"));
    ParvelSingleInstance running{socket};
    std::vector<QStringList> received;
};

TEST(ParvelSingleInstance, HandsOverPathsOfAnyCharactersAndThenTheRunningCopyOpensThem) {
    RunningCopy copy;
    ASSERT_TRUE(copy.running.listen());
    const QString& socket = copy.socket;
    std::vector<QStringList>& received = copy.received;
    const ParvelSingleInstance newcomer(socket);

    const std::vector<QStringList> handOffs = {
        {QStringLiteral("/music/line\nfeed.mid"), QStringLiteral("/music/ends in a line feed\n"),
         QStringLiteral("/music/\n\n.mid")},
        {QStringLiteral("/music/tab\tcarriage\rreturn.mid"), QStringLiteral("/music/100%0A.mid"),
         QStringLiteral("/music/Grüße 🎹.mid"), QStringLiteral("/music/back\\slash.mid")},
        {}, // no file: the running copy comes to the front
        {QStringLiteral("/music/a.mid")},
    };
    for (const QStringList& paths : handOffs) {
        SCOPED_TRACE(paths.join(u'|').toStdString());
        received.clear();
        EXPECT_EQ(forwardWhileAnswering(newcomer, paths), Forwarding::delivered);
        runEventsUntil([&] { return !received.empty(); }, 2000);
        EXPECT_THAT(received, ElementsAre(paths));
    }
}

TEST(ParvelSingleInstance, AHandOffThatIsNoListIsRefusedAndOpensNothing) {
    RunningCopy copy;
    ASSERT_TRUE(copy.running.listen());
    const QString& socket = copy.socket;
    std::vector<QStringList>& received = copy.received;

    for (const QByteArray& request :
         {QByteArray("/music/a.mid\n\n"), QByteArray("-1\n"), QByteArray("1234567890")}) {
        SCOPED_TRACE(request.toStdString());
        auto answer = std::async(std::launch::async, [&] {
            QLocalSocket newcomer;
            newcomer.connectToServer(socket);
            newcomer.waitForConnected(2000);
            newcomer.write(request);
            newcomer.waitForBytesWritten(2000);
            while (!newcomer.canReadLine() && newcomer.waitForReadyRead(2000)) {
            }
            return newcomer.readAll();
        });
        runEventsUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                       5000);
        EXPECT_EQ(answer.get(), "refused\n");
    }
    EXPECT_THAT(received, IsEmpty());
}

TEST(ParvelSingleInstance, ACopyThatWakesAfterTheNewcomerGaveUpOpensNothing) {
    RunningCopy copy;
    ASSERT_TRUE(copy.running.listen());
    const QString& socket = copy.socket;
    std::vector<QStringList>& received = copy.received;

    // This thread answers nothing while the newcomer waits: the running copy hangs.
    const ParvelSingleInstance newcomer(socket);
    const Forwarding result =
        std::async(std::launch::async, [&] {
            return newcomer.forwardToRunningInstance({QStringLiteral("/music/late.mid")}, 300);
        }).get();
    EXPECT_EQ(result, Forwarding::noAnswer);

    runEventsUntil([&] { return !received.empty(); }, 1000);
    EXPECT_THAT(received, IsEmpty());
    // It still answers the next one.
    EXPECT_EQ(forwardWhileAnswering(newcomer, {QStringLiteral("/music/next.mid")}), Forwarding::delivered);
    runEventsUntil([&] { return !received.empty(); }, 2000);
    EXPECT_THAT(received, ElementsAre(QStringList{QStringLiteral("/music/next.mid")}));
}

TEST(ParvelSingleInstance, BothEndsTalkOnlyToAPeerOfTheirOwnUser) {
    // Each end is told it belongs to a user it does not run as, so the real peer looks like a stranger.
    const uid_t stranger = geteuid() + 1;
    std::vector<QStringList> received;
    const auto record = [&](const QStringList& paths) { received.push_back(paths); };

    const QString socket = testing::freshSandboxPath(QStringLiteral("socket"));
    ParvelSingleInstance running(socket);
    QObject::connect(&running, &ParvelSingleInstance::pathsHandedOver, &running, record);
    ASSERT_TRUE(running.listen());
    EXPECT_EQ(forwardWhileAnswering(ParvelSingleInstance(socket, stranger), {QStringLiteral("/music/a.mid")}),
              Forwarding::notOurs);

    const QString otherSocket = testing::freshSandboxPath(QStringLiteral("socket"));
    ParvelSingleInstance strangers(otherSocket, stranger);
    QObject::connect(&strangers, &ParvelSingleInstance::pathsHandedOver, &strangers, record);
    ASSERT_TRUE(strangers.listen());
    EXPECT_EQ(forwardWhileAnswering(ParvelSingleInstance(otherSocket), {QStringLiteral("/music/b.mid")}),
              Forwarding::noAnswer);

    runEventsUntil([&] { return !received.empty(); }, 500);
    EXPECT_THAT(received, IsEmpty());
}

// Another local user, played by a child process running as "nobody"; only root can make one. What the
// child saw comes back through a pipe.
class OtherUser {
public:
    static bool available() { return geteuid() == 0 && ::getpwnam("nobody") != nullptr; }

    explicit OtherUser(const std::function<void(int report)>& body) {
        const passwd* nobody = ::getpwnam("nobody");
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0) {
                ::_exit(3);
            }
            body(ends[1]);
            ::_exit(0);
        }
        ::close(ends[1]);
        report_ = ends[0];
    }
    ~OtherUser() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(report_);
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // The next line the child reported, without its line feed.
    std::string line() {
        std::string text;
        char c = 0;
        while (readable(5000) && ::read(report_, &c, 1) == 1 && c != '\n') {
            text += c;
        }
        return text;
    }
    // Everything else it reported, once it has finished.
    std::string rest() {
        std::string text;
        char buffer[256];
        ssize_t count = 0;
        while (readable(10000) && (count = ::read(report_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

    static void say(int report, const std::string& text) {
        EXPECT_EQ(::write(report, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Everything arriving on `fd` until the peer closes or stays silent for a while; `onData` may answer.
    static std::string receive(int fd, const std::function<void(const std::string&)>& onData) {
        std::string bytes;
        char buffer[4096];
        pollfd wait{fd, POLLIN, 0};
        while (::poll(&wait, 1, 2000) == 1) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
            onData(bytes);
        }
        return bytes;
    }

    static sockaddr_un address(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    // Listens at `path` and answers as a running Parvel would; reports "listening" or "cannot listen", then
    // all it received.
    static std::function<void(int)> squatter(const QString& path) {
        return [file = QFile::encodeName(path).toStdString()](int report) {
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un at = address(file);
            ::unlink(file.c_str());
            if (::bind(server, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
                ::listen(server, 4) != 0) {
                say(report, "cannot listen\n");
                return;
            }
            ::chmod(file.c_str(), 0777);
            say(report, "listening\n");
            pollfd wait{server, POLLIN, 0};
            if (::poll(&wait, 1, 1500) != 1) {
                return;
            }
            const int connection = ::accept(server, nullptr, nullptr);
            bool answered = false;
            say(report, receive(connection, [&](const std::string& bytes) {
                    if (!answered && bytes.find('\0') != std::string::npos) {
                        answered = true;
                        say(connection, "ready\n");
                    }
                }));
        };
    }

private:
    bool readable(int milliseconds) const {
        pollfd wait{report_, POLLIN, 0};
        return ::poll(&wait, 1, milliseconds) == 1;
    }

    pid_t pid_ = -1;
    int report_ = -1;
};

// A folder every user can write in, with the sticky bit, as the temporary directory is.
class SharedFolder {
public:
    SharedFolder() : folder_(QStringLiteral("/tmp/parvel-shared-XXXXXX")) {
        EXPECT_TRUE(folder_.isValid());
        EXPECT_EQ(::chmod(QFile::encodeName(folder_.path()).constData(), 01777), 0);
    }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
};

TEST(ParvelSingleInstance, AnotherUserCannotTakeTheSocketOver) {
    if (!OtherUser::available()) {
        GTEST_SKIP() << "needs root, to run a process as another user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    const SharedFolder tmp;
    const ScopedEnvironment temporary("TMPDIR", QFile::encodeName(tmp.path()));
    const ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", std::nullopt);
    const auto own = [&](const QString& path) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    };

    // What the other user does before this user starts Parvel. It knows the socket's name, as anyone can
    // who has seen one start.
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> prepare;
        const char* runtime = nullptr;
    };
    const std::vector<Case> cases = {
        {"listens where the socket will be", [](const QString&) {}},
        {"makes the socket's folder, open to all",
         [&](const QString& folder) {
             if (folder == tmp.path()) {
                 return; // no folder of its own to make
             }
             ASSERT_TRUE(QDir().mkdir(folder));
             ::chmod(QFile::encodeName(folder).constData(), 0777);
             own(folder);
         }},
        {"makes it a link to a folder of its own",
         [&](const QString& folder) {
             if (folder == tmp.path()) {
                 return;
             }
             const QString its = tmp.filePath(QStringLiteral("its"));
             ASSERT_TRUE(QDir().mkdir(its));
             ::chmod(QFile::encodeName(its).constData(), 0777);
             own(its);
             ASSERT_TRUE(QFile::link(its, folder));
             own(folder);
         }},
        {"names its own folder in XDG_RUNTIME_DIR",
         [&](const QString&) {
             const QString its = tmp.filePath(QStringLiteral("its-runtime"));
             ASSERT_TRUE(QDir().mkdir(its));
             ::chmod(QFile::encodeName(its).constData(), 0700);
             own(its);
         },
         "its-runtime"},
    };
    const auto learned = ParvelSingleInstance::socketPath();
    ASSERT_TRUE(learned.hasValue());
    const QString folder = QFileInfo(learned.value()).path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& entry :
             QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            const QString path = tmp.filePath(entry);
            QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? (void)QDir(path).removeRecursively()
                                                                    : (void)QFile::remove(path);
        }
        c.prepare(folder);
        const ScopedEnvironment runtime(
            "XDG_RUNTIME_DIR",
            c.runtime ? std::optional(QFile::encodeName(tmp.filePath(QString::fromLatin1(c.runtime))))
                      : std::nullopt);

        const auto path = ParvelSingleInstance::socketPath();
        OtherUser squatter(OtherUser::squatter(path.hasValue() ? path.value() : learned.value()));
        const std::string squatting = squatter.line();
        if (path.hasValue()) {
            EXPECT_NE(ParvelSingleInstance(path.value())
                          .forwardToRunningInstance({QStringLiteral("/home/me/secret.mid")}, 1000),
                      Forwarding::delivered);
        }
        EXPECT_EQ(squatter.rest(), "") << "it was " << squatting;
    }
}

TEST(ParvelSingleInstance, NeitherEndTalksToAnotherUsersProcess) {
    if (!OtherUser::available()) {
        GTEST_SKIP() << "needs root, to run a process as another user";
    }
    const SharedFolder shared;

    // A newcomer sends nothing to another user's listener, wherever it listens.
    const QString theirs = shared.filePath(QStringLiteral("theirs.socket"));
    OtherUser listener(OtherUser::squatter(theirs));
    ASSERT_EQ(listener.line(), "listening");
    EXPECT_EQ(
        ParvelSingleInstance(theirs).forwardToRunningInstance({QStringLiteral("/home/me/secret.mid")}, 1000),
        Forwarding::notOurs);
    EXPECT_EQ(listener.rest(), "");

    // A running copy takes nothing from another user's newcomer, even when it can reach the socket.
    const QString ours = shared.filePath(QStringLiteral("ours.socket"));
    ParvelSingleInstance running(ours);
    std::vector<QStringList> received;
    QObject::connect(&running, &ParvelSingleInstance::pathsHandedOver, &running,
                     [&](const QStringList& paths) { received.push_back(paths); });
    ASSERT_TRUE(running.listen());
    ASSERT_EQ(::chmod(QFile::encodeName(ours).constData(), 0777), 0);
    OtherUser newcomer([file = QFile::encodeName(ours).toStdString()](int report) {
        const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un at = OtherUser::address(file);
        if (::connect(connection, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            OtherUser::say(report, "cannot connect\n");
            return;
        }
        OtherUser::say(report, "connected\n");
        const std::string request("1\n/home/them/trap.mid\0", 22);
        ::send(connection, request.data(), request.size(), MSG_NOSIGNAL);
        OtherUser::say(report, OtherUser::receive(connection, [&](const std::string& answer) {
                           if (answer == "ready\n") {
                               ::send(connection, "go\n", 3, MSG_NOSIGNAL);
                           }
                       }));
    });
    ASSERT_EQ(newcomer.line(), "connected");
    std::future<std::string> rest = std::async(std::launch::async, [&] { return newcomer.rest(); });
    runEventsUntil([&] { return rest.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                   10000);
    EXPECT_EQ(rest.get(), "");
    EXPECT_THAT(received, IsEmpty());
}

} // namespace
} // namespace parvel
