#include "io/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvel {

namespace {

std::string withReason(const std::string& what, int error) {
    // strerror may share one buffer between threads; the category's text does not.
    return what + ": " + std::generic_category().message(error);
}

// The temporary's name: a dot, the start of the target's name (whole UTF-8 characters) and the six
// characters mkostemp fills in, short enough for any folder whatever the target's name is.
std::string temporaryName(const std::string& target) {
    constexpr std::size_t keptBytes = 32;
    std::size_t kept = std::min(target.size(), keptBytes);
    while (kept > 0 && kept < target.size() && (static_cast<unsigned char>(target[kept]) & 0xC0) == 0x80) {
        --kept;
    }
    // Built up piece by piece: GCC 12 at -O3 reports a false -Wrestrict for the chained operator+.
    std::string name = ".";
    name.append(target, 0, kept);
    name += ".XXXXXX";
    return name;
}

} // namespace

std::optional<std::string> unreplaceableTarget(const std::filesystem::path& target) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        return "a folder";
    }
    if (S_ISLNK(status.st_mode)) {
        return "a symbolic link, not a regular file";
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return "a device, not a regular file";
    }
    if (S_ISFIFO(status.st_mode)) {
        return "a named pipe, not a regular file";
    }
    if (S_ISSOCK(status.st_mode)) {
        return "a socket, not a regular file";
    }
    return "not a regular file";
}

AtomicFile::AtomicFile(FileDescriptor fd, std::filesystem::path target, std::filesystem::path temporary)
    : fd_(std::move(fd)), target_(std::move(target)), temporary_(std::move(temporary)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::move(other.fd_)), target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})) {}

AtomicFile::~AtomicFile() {
    discard();
}

Expected<AtomicFile, FileWriteError> AtomicFile::create(const std::filesystem::path& target) {
    // Refused before anything is written: the rename at the end would put a regular file in place of
    // a device or a FIFO (or a link, which may point anywhere), and could not replace a folder.
    if (const auto problem = unreplaceableTarget(target)) {
        return FileWriteError{FileWriteError::Kind::create,
                              "Could not write " + target.string() + ": it is " + *problem};
    }
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // mkostemp opens with O_CREAT | O_EXCL under a name of its own: it never follows or reuses what is
    // already there.
    std::string pattern = (folder / temporaryName(target.filename().string())).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.isOpen()) {
        return FileWriteError{
            FileWriteError::Kind::create,
            withReason("Could not create a temporary file next to " + target.string(), errno)};
    }
    AtomicFile file(std::move(fd), target, pattern);
    // mkostemp makes the file 0600; the result gets the permissions of any newly created file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.fd_.get(), 0666 & ~mask) != 0) {
        return file.fail(FileWriteError::Kind::create, "Could not set the permissions of " + pattern, errno);
    }
    return file;
}

Expected<void, FileWriteError> AtomicFile::append(ByteView data) {
    return writeAll(data, std::nullopt);
}

Expected<void, FileWriteError> AtomicFile::writeAt(std::uint64_t offset, ByteView data) {
    return writeAll(data, offset);
}

Expected<void, FileWriteError> AtomicFile::writeAll(ByteView data, std::optional<std::uint64_t> offset) {
    std::size_t written = 0;
    while (written < data.size()) {
        if (!fd_.isOpen()) {
            return closedError();
        }
        const ssize_t put = offset ? ::pwrite(fd_.get(), data.data() + written, data.size() - written,
                                              static_cast<off_t>(*offset + written))
                                   : ::write(fd_.get(), data.data() + written, data.size() - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(FileWriteError::Kind::write, "Could not write " + target_.string(), errno);
        }
        written += static_cast<std::size_t>(put);
    }
    return {};
}

Expected<void, FileWriteError> AtomicFile::commit() {
    if (!fd_.isOpen()) {
        return closedError();
    }
    if (::fsync(fd_.get()) != 0) {
        return fail(FileWriteError::Kind::flush, "Could not write " + target_.string(), errno);
    }
    if (::close(fd_.release()) != 0) {
        return fail(FileWriteError::Kind::flush, "Could not write " + target_.string(), errno);
    }
    // What took the target's place while the file was written is left as it is.
    if (const auto problem = unreplaceableTarget(target_)) {
        discard();
        return FileWriteError{FileWriteError::Kind::move,
                              "Could not move the result to " + target_.string() + ": it is " + *problem};
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return fail(FileWriteError::Kind::move, "Could not move the result to " + target_.string(), errno);
    }
    temporary_.clear();
    return {};
}

FileWriteError AtomicFile::closedError() const {
    return FileWriteError{FileWriteError::Kind::write, "The file " + target_.string() + " is closed"};
}

FileWriteError AtomicFile::fail(FileWriteError::Kind kind, const std::string& what, int error) {
    FileWriteError failure{kind, withReason(what, error)};
    discard();
    return failure;
}

void AtomicFile::discard() {
    fd_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

Expected<void, FileWriteError> writeFileAtomically(const std::filesystem::path& path, ByteView data) {
    auto file = AtomicFile::create(path);
    if (!file) {
        return file.error();
    }
    if (auto written = file->append(data); !written) {
        return written.error();
    }
    return file->commit();
}

} // namespace parvel
