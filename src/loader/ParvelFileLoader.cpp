#include "loader/ParvelFileLoader.h"

#include "io/FileDescriptor.h"
#include "loader/ParvelMIDIFileSupport.h"
#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImporter.h"
#include "midi2/MIDI2ClipSignature.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <new>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvel::ParvelFileLoader {
namespace {

std::error_code errorCode(int number) {
    return {number, std::generic_category()};
}

ParvelLoadError malformed(const std::string& reason) {
    return ParvelLoadError::malformedMIDIData(reason);
}

struct Companion {
    std::optional<Bytes> data;
    std::optional<MIDI2ClipBuildSummary> summary;
};

// From this size on the companion is made beside the analysis instead of after it.
constexpr std::size_t parallelCompanionBytes = std::size_t{1} << 20;

// Opens a regular file for reading and returns its size. Only regular files are read: a pipe or a
// device could block or never end.
Expected<std::uint64_t, std::error_code> openRegular(const std::filesystem::path& url, FileDescriptor& file,
                                                     std::uint64_t limit) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    file = FileDescriptor(::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen()) {
        return errorCode(errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return errorCode(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return errorCode(EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        return errorCode(EOPNOTSUPP);
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limit) {
        return errorCode(EFBIG);
    }
    return size;
}

// Reads on from where the file stands until `bytes` holds `size` bytes or the file ends, in reads
// bounded by the size the file had when opened.
std::error_code readInto(const FileDescriptor& file, Bytes& bytes, std::uint64_t size) {
    std::size_t done = bytes.size();
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return errorCode(ENOMEM);
    }
    while (done < bytes.size()) {
        // A single read() returns at most about 2 GiB on Linux.
        const std::size_t request = std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30);
        const ssize_t got = ::read(file.get(), bytes.data() + done, request);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errorCode(errno);
        }
        if (got == 0) {
            break; // the file shrank after fstat
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return {};
}

} // namespace

Expected<Bytes, std::error_code> readFile(const std::filesystem::path& url) {
    FileDescriptor file;
    const auto size = openRegular(url, file, maxFileBytes);
    if (!size) {
        return size.error();
    }
    Bytes bytes;
    if (const auto error = readInto(file, bytes, size.value())) {
        return error;
    }
    return bytes;
}

Expected<Bytes, std::error_code> readFileIf(const std::filesystem::path& url, std::size_t headSize,
                                            const std::function<bool(ByteView)>& accepts) {
    FileDescriptor file;
    const auto size = openRegular(url, file, std::numeric_limits<std::uint64_t>::max());
    if (!size) {
        return size.error();
    }
    Bytes bytes;
    if (const auto error = readInto(file, bytes, std::min<std::uint64_t>(size.value(), headSize))) {
        return error;
    }
    if (!accepts(bytes)) {
        return bytes;
    }
    if (size.value() > maxFileBytes) {
        return errorCode(EFBIG);
    }
    if (const auto error = readInto(file, bytes, size.value())) {
        return error;
    }
    return bytes;
}

std::string readErrorText(const std::error_code& error) {
    if (error == std::errc::file_too_large) {
        return "The file is larger than " + std::to_string(maxFileBytes >> 20) +
               " MiB, the most that is read";
    }
    return error.message();
}

ParvelLoadOutcome load(const std::filesystem::path& url, const std::stop_token& stop,
                       ParvelLoadOptions options) {
    if (stop.stop_requested()) {
        return ParvelLoadCancelled{};
    }
    // What is neither a Standard MIDI File nor a clip is refused from its first bytes, with the
    // error the whole file would give.
    auto read = readFileIf(url, std::max(SMFHeader::size, midi2ClipSignature.size()), [&](ByteView head) {
        return SMFHeader::read(head).hasValue() || MIDI2ClipImporter::isMIDI2Clip(head) ||
               ParvelMIDIFileSupport::hasMIDI2ClipExtension(url);
    });
    if (!read) {
        return ParvelLoadError::unreadableFile(url, readErrorText(read.error()));
    }
    if (stop.stop_requested()) {
        return ParvelLoadCancelled{};
    }
    return load(std::move(read.value()), url, stop, options);
}

ParvelLoadOutcome load(Bytes data, const std::filesystem::path& url, const std::stop_token& stop,
                       ParvelLoadOptions options) {
    if (data.empty()) {
        return malformed("The file is empty.");
    }
    ParvelLoadedFile file;
    file.url = url;
    file.fileName = url.filename().string();

    const bool isClip =
        MIDI2ClipImporter::isMIDI2Clip(data) || ParvelMIDIFileSupport::hasMIDI2ClipExtension(url);
    if (isClip) {
        auto imported = MIDI2ClipImporter::importPlayableSMF(data);
        if (!imported) {
            return ParvelLoadError::invalidMIDI2Clip(imported.error().description());
        }
        if (stop.stop_requested()) {
            return ParvelLoadCancelled{};
        }
        auto info = parseSupportedSMF(imported->smfData);
        if (!info) {
            return info.error();
        }
        file.info = std::move(info.value());
        file.playbackData = std::move(imported->smfData);
        file.loadedStatus = "Loaded MIDI 2.0";
        file.importSummary = std::move(imported->summary);
        file.importedMIDI2ClipData = std::move(data);
    } else {
        // The header and the chunks are read once for both. The analysis and the companion each walk
        // the whole file: a large one is walked for both at once, the companion on a thread of its own.
        const auto header = SMFHeader::read(data);
        const std::vector<SMFTrackChunk> chunks =
            header ? SMFTrackEventWalker::trackChunks(data, header->trackCount)
                   : std::vector<SMFTrackChunk>{};
        const auto makeCompanion = [&, mode = options.companion] {
            Companion made;
            if (!header) {
                return made; // refused by the analysis
            }
            if (mode == ParvelCompanionMode::build) {
                MIDI2ClipBuild built = MIDI2ClipBuilder::buildWithSummary(data, header.value(), chunks);
                made.data = std::move(built.clip);
                made.summary = built.summary;
            } else if (mode == ParvelCompanionMode::summaryOnly) {
                made.summary = MIDI2ClipBuilder::summaryOfBuild(data, chunks);
            }
            return made;
        };
        std::future<Companion> pending;
        if (options.companion != ParvelCompanionMode::none && data.size() >= parallelCompanionBytes) {
            pending = std::async(std::launch::async, makeCompanion);
        }
        auto info = parseSupportedSMF(data, header, chunks);
        if (!info) {
            return info.error();
        }
        if (stop.stop_requested()) {
            return ParvelLoadCancelled{};
        }
        Companion companion = pending.valid() ? pending.get() : makeCompanion();
        if (companion.summary) {
            if (companion.data && companion.summary->isPlayableCompanion()) {
                file.midi2ClipCompanionData = std::move(companion.data);
            }
            file.midi2ClipCompanionSummary = companion.summary;
        }
        file.info = std::move(info.value());
        file.playbackData = std::move(data);
        file.loadedStatus = "Loaded";
    }
    if (stop.stop_requested()) {
        return ParvelLoadCancelled{};
    }
    return file;
}

Expected<MIDIFileInfo, ParvelLoadError> parseSupportedSMF(ByteView data) {
    const auto header = SMFHeader::read(data);
    if (!header) {
        return malformed(header.error().description);
    }
    return parseSupportedSMF(data, header, SMFTrackEventWalker::trackChunks(data, header->trackCount));
}

Expected<MIDIFileInfo, ParvelLoadError> parseSupportedSMF(ByteView data,
                                                          const Expected<SMFHeader, SMFHeaderError>& header,
                                                          std::span<const SMFTrackChunk> chunks) {
    if (!header) {
        return malformed(header.error().description);
    }
    if (header->format != 0 && header->format != 1) {
        return ParvelLoadError::unsupportedMIDIFormat(header->format);
    }
    const std::int64_t declaredTracks = header->trackCount;
    if (declaredTracks < 1) {
        return malformed("The MIDI file does not declare any tracks.");
    }
    if (static_cast<std::int64_t>(chunks.size()) < declaredTracks) {
        return malformed("The declared MIDI track chunk data is incomplete.");
    }
    return MIDIFileInfo::parse(data, header.value(), chunks);
}

} // namespace parvel::ParvelFileLoader
