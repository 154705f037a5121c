#include "io/AtomicFile.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// A symlink at the target is replaced by the file; what it pointed at is untouched.
TEST_F(AtomicFileTest, ASymlinkAtTheTargetIsReplacedNotFollowed) {
    const auto victim = folder_ / "victim";
    put(victim, "keep");
    const auto target = folder_ / "out.bin";
    fs::create_symlink(victim, target);
    ASSERT_TRUE(writeFileAtomically(target, bytes("new")).hasValue());
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(victim), "keep");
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
