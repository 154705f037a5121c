#include "tool/FileIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace parvel::FileIO {
namespace {

std::string systemError(int error) {
    return std::strerror(error);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, ByteView data) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    FileDescriptor fd(::mkstemp(pattern.data()));
    if (fd.get() < 0) {
        return "Could not create a temporary file next to " + path.string() + ": " + systemError(errno);
    }
    const std::string temporary = pattern;
    const auto fail = [&](const std::string& what) -> std::optional<std::string> {
        const std::string message = what + ": " + systemError(errno);
        ::unlink(temporary.c_str());
        return message;
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd.get(), 0666 & ~mask) != 0) {
        return fail("Could not set the permissions of " + temporary);
    }
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t put = ::write(fd.get(), data.data() + written, data.size() - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("Could not write " + temporary);
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(fd.get()) != 0) {
        return fail("Could not flush " + temporary);
    }
    if (::close(fd.release()) != 0) {
        return fail("Could not close " + temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail("Could not move the result to " + path.string());
    }
    return std::nullopt;
}

} // namespace parvel::FileIO
