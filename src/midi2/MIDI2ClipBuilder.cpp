#include "midi2/MIDI2ClipBuilder.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"
#include "midi2/MIDI2ClipSignature.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace parvel {
namespace {

// A Delta Clockstamp carries at most 20 bits of ticks.
constexpr std::uint32_t kDeltaClockstampLimit = 0x100000u;
constexpr std::uint32_t kLargestDeltaClockstamp = 0xFFFFFu;

// One channel voice packet waiting to be written.
struct TimedUMP {
    std::uint64_t tick = 0;
    std::uint32_t word = 0;
};

// A track's next channel voice event, read on demand.
struct TrackHead {
    SMFTrackEventCursor cursor;
    TimedUMP next;

    // Moves to the following channel event; false at the end of the track.
    bool advance(const std::uint8_t* bytes) {
        SMFTimedTrackEvent event;
        while (cursor.next(event)) {
            if (event.status < 0xF0) {
                const std::uint8_t data1 = bytes[event.dataStart];
                const std::uint8_t data2 =
                    event.dataEnd - event.dataStart > 1 ? bytes[event.dataStart + 1] : 0;
                next = {event.tick,
                        0x20000000u | std::uint32_t{event.status} << 16 | std::uint32_t{data1} << 8 | data2};
                return true;
            }
        }
        return false;
    }
};

void storeWord(std::uint8_t* at, std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap32(word);
    }
    std::memcpy(at, &word, 4);
}

// Writes big-endian words through a pointer into the clip. The buffer is reserved for the expected size
// and made valid in steps small enough to stay in cache while they are filled.
class ClipWriter {
public:
    ClipWriter(Bytes& out, std::size_t expectedBytes) : out_(out), used_(out.size()) {
        out_.reserve(used_ + expectedBytes);
        adviseHugePages();
    }

    // Room for that many more words; returns the write position, to be handed back to commit().
    std::uint8_t* claim(std::size_t words) {
        const std::size_t needed = used_ + 4 * words;
        if (needed > out_.size()) {
            if (needed > out_.capacity()) {
                out_.reserve(std::max(needed, out_.capacity() + out_.capacity() / 2));
                adviseHugePages();
            }
            out_.resize(std::max(needed, std::min(out_.size() + kStep, out_.capacity())));
        }
        return out_.data() + used_;
    }
    void commit(const std::uint8_t* at) { used_ = static_cast<std::size_t>(at - out_.data()); }

    void appendWord(std::uint32_t word) {
        std::uint8_t* at = claim(1);
        storeWord(at, word);
        commit(at + 4);
    }
    void finish() { out_.resize(used_); }

private:
    // A clip of many megabytes is written once from start to end: large pages save most of the cost of
    // first touching it.
    void adviseHugePages() {
        constexpr std::uintptr_t page = std::uintptr_t{2} * 1024 * 1024;
        if (out_.capacity() < 4 * page) {
            return;
        }
        const auto begin = reinterpret_cast<std::uintptr_t>(out_.data());
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t last = (begin + out_.capacity()) & ~(page - 1);
#ifdef MADV_HUGEPAGE
        if (last > first) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page boundary
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
#endif
    }

    static constexpr std::size_t kStep = std::size_t{64} * 1024;
    Bytes& out_;
    std::size_t used_;
};

// Writes packets already in clip order, each after the Delta Clockstamp from the previous one.
class PacketEmitter {
public:
    explicit PacketEmitter(ClipWriter& writer) : writer_(writer) {}

    void emit(const TimedUMP* packets, std::size_t count) {
        packetCount_ += count;
        std::uint8_t* out = writer_.claim(2 * count);
        std::uint64_t previous = previous_;
        for (const TimedUMP* packet = packets; packet != packets + count; ++packet) {
            std::uint64_t delta = packet->tick - previous;
            // Gaps wider than a Delta Clockstamp are bridged by full ones, each with a NOOP: rare, so room
            // for them is claimed only here.
            while (delta >= kDeltaClockstampLimit) {
                writer_.commit(out);
                out = writer_.claim(2 * static_cast<std::size_t>(packets + count - packet) + 2);
                storeWord(out, MIDI2ClipBuilder::deltaClockstamp(kLargestDeltaClockstamp));
                storeWord(out + 4, MIDI2ClipBuilder::noop());
                out += 8;
                delta -= kLargestDeltaClockstamp;
            }
            storeWord(out, MIDI2ClipBuilder::deltaClockstamp(static_cast<std::uint32_t>(delta)));
            storeWord(out + 4, packet->word);
            out += 8;
            previous = packet->tick;
        }
        previous_ = previous;
        writer_.commit(out);
    }

    [[nodiscard]] std::size_t packetCount() const { return packetCount_; }

private:
    ClipWriter& writer_;
    std::uint64_t previous_ = 0;
    std::size_t packetCount_ = 0;
};

// Sorts a window collected track by track (each track in file order) by tick, keeping equal ticks in
// collection order: the clip's (tick, track, file) order.
void sortWindow(std::vector<TimedUMP>& window, std::vector<TimedUMP>& scratch,
                std::vector<std::uint32_t>& count, std::uint64_t firstTick, std::uint64_t lastTick) {
    const std::uint64_t range = lastTick - firstTick + 1;
    if (range > 2 * window.size() + 1024) {
        std::stable_sort(window.begin(), window.end(),
                         [](const TimedUMP& a, const TimedUMP& b) { return a.tick < b.tick; });
        return;
    }
    count.assign(range + 1, 0);
    for (const TimedUMP& packet : window) {
        ++count[packet.tick - firstTick + 1];
    }
    for (std::size_t i = 1; i < range; ++i) {
        count[i] += count[i - 1];
    }
    scratch.resize(window.size());
    for (const TimedUMP& packet : window) {
        scratch[count[packet.tick - firstTick]++] = packet;
    }
    window.swap(scratch);
}

// Writes every channel voice packet of the tracks in (tick, order) order, order being track index × 1000000
// plus the packets before it in the track. The tracks are read in step, one window of ticks at a time: each
// window is collected track by track and sorted by tick.
void writeChannelVoicePackets(ByteView smf, std::span<const SMFTrackChunk> chunks,
                              std::uint16_t ticksPerQuarterNote, PacketEmitter& emitter) {
    const std::uint8_t* bytes = smf.data();
    std::vector<TrackHead> heads;
    for (const auto& chunk : chunks) {
        TrackHead head{SMFTrackEventCursor(smf, chunk, SMFMalformedEventPolicy::skip), {}};
        if (head.advance(bytes)) {
            heads.push_back(head);
        }
    }
    std::vector<TimedUMP> window;
    std::vector<TimedUMP> scratch;
    std::vector<std::uint32_t> count;
    // The window starts a bar wide and adapts: wider while it catches few packets for the tracks it has
    // to visit, narrower while it holds more than stays in cache.
    std::uint64_t width = 4 * std::uint64_t{ticksPerQuarterNote};
    std::uint64_t firstTick = ~std::uint64_t{0};
    for (const TrackHead& head : heads) {
        firstTick = std::min(firstTick, head.next.tick);
    }
    while (heads.size() > 1) {
        const std::uint64_t windowEnd = firstTick + width;
        window.clear();
        std::uint64_t lastTick = firstTick;
        std::uint64_t nextFirstTick = ~std::uint64_t{0};
        std::size_t contributors = 0;
        std::size_t live = 0;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            // A copy, so that the cursor stays in registers while the track is drained.
            TrackHead head = heads[i];
            bool more = true;
            if (head.next.tick < windowEnd) {
                ++contributors;
                do {
                    window.push_back(head.next);
                    more = head.advance(bytes);
                } while (more && head.next.tick < windowEnd);
                lastTick = std::max(lastTick, window.back().tick);
            }
            if (more) {
                nextFirstTick = std::min(nextFirstTick, head.next.tick);
                heads[live] = head;
                ++live;
            }
        }
        heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(live), heads.end());
        if (contributors > 1) {
            sortWindow(window, scratch, count, firstTick, lastTick);
        }
        emitter.emit(window.data(), window.size());
        if (window.size() < 4 * live && width < (std::uint64_t{1} << 32)) {
            width *= 2;
        } else if (window.size() > std::max<std::size_t>(64 * live, 8192) && width > 1) {
            width /= 2;
        }
        firstTick = nextFirstTick;
    }
    if (!heads.empty()) {
        TrackHead head = heads.front();
        constexpr std::size_t kBatch = 4096;
        window.resize(kBatch);
        bool more = true;
        while (more) {
            std::size_t filled = 0;
            while (more && filled < kBatch) {
                window[filled++] = head.next;
                more = head.advance(bytes);
            }
            emitter.emit(window.data(), filled);
        }
    }
}

// Delta Clockstamps bridging a gap of `delta` ticks before a packet, besides the packet's own.
std::int64_t bridgesFor(std::uint64_t delta) {
    return delta < kDeltaClockstampLimit
               ? 0
               : static_cast<std::int64_t>((delta - kDeltaClockstampLimit) / kLargestDeltaClockstamp + 1);
}

// A stretch of ticks (after `from`, before `to`) in which a track has no channel voice event.
struct Silence {
    std::uint64_t from;
    std::uint64_t to;
};

} // namespace

namespace MIDI2ClipBuilder {

std::optional<std::uint32_t> midi1ChannelVoiceUMP(std::uint8_t status, std::uint8_t data1,
                                                  std::uint8_t data2) {
    if (status < 0x80 || status >= 0xF0) {
        return std::nullopt;
    }
    return 0x20000000u | std::uint32_t{status} << 16 | std::uint32_t{data1} << 8 | data2;
}

std::uint32_t deltaClockstamp(std::uint32_t ticks) {
    return 0x00400000u | (ticks & kLargestDeltaClockstamp);
}

std::uint32_t deltaClockstampTicksPerQuarterNote(std::uint16_t ticksPerQuarterNote) {
    return 0x00300000u | ticksPerQuarterNote;
}

std::uint32_t umpStream(std::uint8_t status) {
    return 0xF0000000u | std::uint32_t{status} << 16;
}

std::uint32_t noop() {
    return 0;
}

Bytes build(ByteView smf) {
    return buildWithSummary(smf).clip;
}

MIDI2ClipBuild buildWithSummary(ByteView smf) {
    const auto header = SMFHeader::read(smf);
    if (!header) {
        return {};
    }
    return buildWithSummary(smf, header.value(), SMFTrackEventWalker::trackChunks(smf, header->trackCount));
}

MIDI2ClipBuild buildWithSummary(ByteView smf, const SMFHeader& header,
                                std::span<const SMFTrackChunk> chunks) {
    // Time-code timing has no quarter note; 480 stands in for it.
    const std::uint16_t ticksPerQuarterNote =
        header.hasTimeCodeDivision() ? 480 : std::max<std::uint16_t>(header.division, 1);

    std::int64_t eventBytes = 0;
    for (const auto& chunk : chunks) {
        eventBytes += chunk.length;
    }
    // A channel event takes three bytes in most files (delta, two data bytes under running status) and
    // becomes two words; the writer grows the buffer if that was short.
    Bytes clip(midi2ClipSignature.begin(), midi2ClipSignature.end());
    ClipWriter words(clip, std::size_t{4} * 12 + 8 * static_cast<std::size_t>(eventBytes / 3));
    words.appendWord(deltaClockstamp(0));
    words.appendWord(deltaClockstampTicksPerQuarterNote(ticksPerQuarterNote));
    words.appendWord(deltaClockstamp(0));
    words.appendWord(umpStream(0x20));
    for (int i = 0; i < 3; ++i) {
        words.appendWord(0);
    }
    PacketEmitter emitter(words);
    writeChannelVoicePackets(smf, chunks, ticksPerQuarterNote, emitter);
    words.appendWord(deltaClockstamp(0));
    words.appendWord(umpStream(0x21));
    for (int i = 0; i < 3; ++i) {
        words.appendWord(0);
    }
    words.finish();
    // Every emitted packet is one channel voice word; the framing and the bridges are not.
    MIDI2ClipBuild result;
    result.summary.byteCount = static_cast<std::int64_t>(clip.size());
    result.summary.umpWordCount = static_cast<std::int64_t>((clip.size() - midi2ClipSignature.size()) / 4);
    result.summary.channelVoiceWordCount = static_cast<std::int64_t>(emitter.packetCount());
    result.clip = std::move(clip);
    return result;
}

MIDI2ClipBuildSummary summaryOfBuild(ByteView smf) {
    const auto header = SMFHeader::read(smf);
    if (!header) {
        return {};
    }
    return summaryOfBuild(smf, SMFTrackEventWalker::trackChunks(smf, header->trackCount));
}

MIDI2ClipBuildSummary summaryOfBuild(ByteView smf, std::span<const SMFTrackChunk> chunks) {
    // The clip is 12 framing words and two words (a Delta Clockstamp and the packet) per channel voice
    // event, plus a Delta Clockstamp and a NOOP for every full stamp a gap between consecutive packets
    // (in the merged order, the first from tick 0) needs. Such gaps are where no track has an event for
    // at least 2^20 ticks: the intersection of every track's long silences.
    constexpr std::uint64_t never = ~std::uint64_t{0};
    std::int64_t packets = 0;
    std::vector<Silence> common{{0, never}};
    std::vector<Silence> track;
    std::vector<Silence> next;
    for (const auto& chunk : chunks) {
        track.clear();
        std::uint64_t previous = 0;
        SMFTrackEventCursor cursor(smf, chunk, SMFMalformedEventPolicy::skip);
        SMFTimedTrackEvent event;
        while (cursor.next(event)) {
            if (event.status < 0xF0) {
                ++packets;
                if (event.tick - previous >= kDeltaClockstampLimit) {
                    track.push_back({previous, event.tick});
                }
                previous = event.tick;
            }
        }
        track.push_back({previous, never});
        next.clear();
        std::size_t a = 0;
        std::size_t b = 0;
        while (a < common.size() && b < track.size()) {
            const std::uint64_t from = std::max(common[a].from, track[b].from);
            const std::uint64_t to = std::min(common[a].to, track[b].to);
            if (from < to) {
                next.push_back({from, to});
            }
            (common[a].to < track[b].to ? a : b) += 1;
        }
        common.swap(next);
    }
    std::int64_t bridges = 0;
    for (const Silence& silence : common) {
        if (silence.to != never) {
            bridges += bridgesFor(silence.to - silence.from);
        }
    }
    MIDI2ClipBuildSummary result;
    result.channelVoiceWordCount = packets;
    result.umpWordCount = 12 + 2 * packets + 2 * bridges;
    result.byteCount = static_cast<std::int64_t>(midi2ClipSignature.size()) + 4 * result.umpWordCount;
    return result;
}

MIDI2ClipBuildSummary summary(ByteView clip) {
    MIDI2ClipBuildSummary result;
    result.byteCount = static_cast<std::int64_t>(clip.size());
    if (clip.size() < midi2ClipSignature.size() ||
        std::memcmp(clip.data(), midi2ClipSignature.data(), midi2ClipSignature.size()) != 0) {
        return result;
    }
    const std::size_t wordCount = (clip.size() - midi2ClipSignature.size()) / 4;
    const std::uint8_t* words = clip.data() + midi2ClipSignature.size();
    std::int64_t channelVoice = 0;
    // The message type is the high nibble of each word's first byte. Whole words are loaded so that the
    // loop vectorises.
    for (std::size_t i = 0; i < wordCount; ++i) {
        std::uint32_t word;
        std::memcpy(&word, words + 4 * i, 4);
        const std::uint32_t firstByte =
            std::endian::native == std::endian::little ? word & 0xFFu : word >> 24;
        channelVoice += (firstByte >> 4) == 0x2;
    }
    result.umpWordCount = static_cast<std::int64_t>(wordCount);
    result.channelVoiceWordCount = channelVoice;
    return result;
}

} // namespace MIDI2ClipBuilder
} // namespace parvel
