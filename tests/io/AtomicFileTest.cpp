#include "io/AtomicFile.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace parvel {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testing::freshTestFolder("parvel-atomic-file-test"); }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}));
    }
    static Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

    fs::path folder_;
};

TEST_F(AtomicFileTest, ReplacesTheTargetAndLeavesNothingElse) {
    const auto target = folder_ / "out.bin";
    put(target, "old");
    ASSERT_TRUE(writeFileAtomically(target, bytes("new contents")).hasValue());
    EXPECT_EQ(contents(target), "new contents");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, WritesAtAnOffsetAndOnlyCommitShowsTheResult) {
    const auto target = folder_ / "out.bin";
    put(target, "old");
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file.hasValue()) << file.error().description;
    EXPECT_EQ(file->temporaryPath().parent_path(), folder_);
    ASSERT_TRUE(file->append(bytes("....body")).hasValue());
    ASSERT_TRUE(file->writeAt(0, bytes("head")).hasValue());
    EXPECT_EQ(contents(target), "old");
    ASSERT_TRUE(file->commit().hasValue());
    EXPECT_EQ(contents(target), "headbody");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, AFileDroppedUncommittedLeavesTheTargetAsItWas) {
    const auto target = folder_ / "out.bin";
    put(target, "old");
    {
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file.hasValue());
        ASSERT_TRUE(file->append(bytes("half")).hasValue());
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(), 1u);
}

// Only a regular file is replaced. A device, a FIFO or a socket would become a regular file under the
// same name (as root, /dev/full itself); a symbolic link may point anywhere, and is refused rather than
// followed or replaced. Each stays as it was and no temporary is left.
TEST_F(AtomicFileTest, RefusesATargetThatIsNotARegularFile) {
    put(folder_ / "victim", "keep");
    struct Case {
        std::string name;
        std::function<bool(const fs::path&)> make; // false: cannot be made here
        std::string problem;
        fs::file_type type;
    };
    const std::vector<Case> cases{
        {"fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "it is a named pipe, not a regular file", fs::file_type::fifo},
        {"device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "it is a device, not a regular file", fs::file_type::character},
        {"socket",
         [](const fs::path& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         "it is a socket, not a regular file", fs::file_type::socket},
        {"link-to-file",
         [this](const fs::path& p) { return ::symlink((folder_ / "victim").c_str(), p.c_str()) == 0; },
         "it is a symbolic link, not a regular file", fs::file_type::symlink},
        {"link-to-nothing", [](const fs::path& p) { return ::symlink("missing", p.c_str()) == 0; },
         "it is a symbolic link, not a regular file", fs::file_type::symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = folder_ / c.name;
        if (!c.make(target)) {
            continue; // a device node needs the privilege to make one
        }
        const std::size_t before = entries();
        const auto written = writeFileAtomically(target, bytes("new"));
        ASSERT_FALSE(written.hasValue());
        EXPECT_EQ(written.error().kind, FileWriteError::Kind::create);
        EXPECT_EQ(written.error().description, "Could not write " + target.string() + ": " + c.problem);
        EXPECT_EQ(fs::symlink_status(target).type(), c.type);
        EXPECT_EQ(entries(), before);
    }
    EXPECT_EQ(contents(folder_ / "victim"), "keep");
}

// What takes the target's place while the file is being written is left there too.
TEST_F(AtomicFileTest, ATargetThatStopsBeingARegularFileIsNotReplaced) {
    const auto target = folder_ / "out.bin";
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file.hasValue()) << file.error().description;
    ASSERT_TRUE(file->append(bytes("body")).hasValue());
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    const auto committed = file->commit();
    ASSERT_FALSE(committed.hasValue());
    EXPECT_EQ(committed.error().kind, FileWriteError::Kind::move);
    EXPECT_EQ(committed.error().description,
              "Could not move the result to " + target.string() + ": it is a named pipe, not a regular file");
    EXPECT_TRUE(fs::is_fifo(target));
    EXPECT_EQ(entries(), 1u);
}

// A name may take up to 255 bytes; the temporary's name must fit too, however long the target's is.
TEST_F(AtomicFileTest, WritesUnderTheLongestNameAFolderTakes) {
    const std::string accented = "\xC3\xA9"; // two bytes, which a shortened name keeps together
    std::string multibyte;
    while (multibyte.size() + accented.size() <= 255) {
        multibyte += accented;
    }
    for (const std::string& name : {std::string(255, 'a'), std::string(248, 'b'), multibyte}) {
        SCOPED_TRACE(name.size());
        const auto target = folder_ / name;
        auto file = AtomicFile::create(target);
        ASSERT_TRUE(file.hasValue()) << file.error().description;
        EXPECT_EQ(file->temporaryPath().parent_path(), folder_);
        const std::string temporary = file->temporaryPath().filename().string();
        ASSERT_LT(temporary.size(), 64u);
        const std::string kept = temporary.substr(1, temporary.size() - 8);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << temporary;
        EXPECT_TRUE(name != multibyte || kept.size() % 2 == 0) << temporary;
        ASSERT_TRUE(file->append(bytes("long")).hasValue());
        ASSERT_TRUE(file->commit().hasValue());
        EXPECT_EQ(contents(target), "long");
        fs::remove(target);
        EXPECT_EQ(entries(), 0u);
    }
}

TEST_F(AtomicFileTest, FailuresNameThePathAndTheReason) {
    const auto target = folder_ / "missing" / "out.bin";
    const auto written = writeFileAtomically(target, bytes("x"));
    ASSERT_FALSE(written.hasValue());
    EXPECT_EQ(written.error().kind, FileWriteError::Kind::create);
    EXPECT_EQ(written.error().description,
              "Could not create a temporary file next to " + target.string() + ": No such file or directory");

    const auto intoAFolder = writeFileAtomically(folder_, bytes("x"));
    ASSERT_FALSE(intoAFolder.hasValue());
    EXPECT_EQ(intoAFolder.error().kind, FileWriteError::Kind::create);
    EXPECT_EQ(intoAFolder.error().description, "Could not write " + folder_.string() + ": it is a folder");
    EXPECT_EQ(entries(), 0u);
}

} // namespace
} // namespace parvel
