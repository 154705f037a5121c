#include "midi/SMFTrackEventWalker.h"

#include "midi/SMFHeader.h"

#include <cstring>

namespace parvel::SMFTrackEventWalker {

std::vector<SMFTrackChunk> trackChunks(ByteView data, std::int64_t declaredTrackCount) {
    std::vector<SMFTrackChunk> chunks;
    if (declaredTrackCount <= 0) {
        return chunks;
    }
    const auto size = static_cast<std::int64_t>(data.size());
    std::int64_t offset = static_cast<std::int64_t>(SMFHeader::size);
    for (std::int64_t index = 0; index < declaredTrackCount; ++index) {
        if (offset + 8 > size) {
            break;
        }
        if (std::memcmp(data.data() + offset, "MTrk", 4) != 0) {
            break;
        }
        const std::int64_t length = SMFByteCodec::readU32(data, offset + 4);
        const std::int64_t dataStart = offset + 8;
        const std::int64_t dataEnd = dataStart + length;
        if (dataEnd > size) {
            break;
        }
        chunks.push_back({index, offset, dataStart, dataEnd, length});
        offset = dataEnd;
    }
    return chunks;
}

} // namespace parvel::SMFTrackEventWalker
