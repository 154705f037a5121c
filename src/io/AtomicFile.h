#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "io/FileDescriptor.h"
#include "io/FileWriteError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace parvel {

// A file written under a fresh name in the target's folder and renamed over the target only when
// committed, so the target is either left as it was or holds everything written. The temporary is
// created exclusively (never through a symlink, a FIFO or another file planted under its name) and is
// removed on any failure or when the AtomicFile is dropped uncommitted. Only a regular file or nothing
// is replaced: a folder, a device, a FIFO, a socket or a symbolic link at the target is refused, when
// the file is created and again right before the rename.
class AtomicFile {
public:
    [[nodiscard]] static Expected<AtomicFile, FileWriteError> create(const std::filesystem::path& target);
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    ~AtomicFile();

    // All of `data` at the end of what is written so far.
    [[nodiscard]] Expected<void, FileWriteError> append(ByteView data);
    // Overwrites bytes already written, from `offset` on.
    [[nodiscard]] Expected<void, FileWriteError> writeAt(std::uint64_t offset, ByteView data);
    // Flushes to the disk, closes and renames over the target. Nothing is left behind on failure.
    [[nodiscard]] Expected<void, FileWriteError> commit();

    const std::filesystem::path& temporaryPath() const { return temporary_; }

private:
    AtomicFile(FileDescriptor fd, std::filesystem::path target, std::filesystem::path temporary);
    // At the current end when `offset` is empty.
    [[nodiscard]] Expected<void, FileWriteError> writeAll(ByteView data, std::optional<std::uint64_t> offset);
    FileWriteError closedError() const;
    FileWriteError fail(FileWriteError::Kind kind, const std::string& what, int error);
    void discard();

    FileDescriptor fd_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
};

// What stands at `target` that an AtomicFile will not replace ("a folder", "a device, not a regular
// file", ...); nothing when the target is a regular file or absent.
[[nodiscard]] std::optional<std::string> unreplaceableTarget(const std::filesystem::path& target);

// Writes all of `data` to `path` through an AtomicFile.
[[nodiscard]] Expected<void, FileWriteError> writeFileAtomically(const std::filesystem::path& path,
                                                                 ByteView data);

} // namespace parvel
