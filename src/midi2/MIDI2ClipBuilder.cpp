#include "midi2/MIDI2ClipBuilder.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFTrackEventWalker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace parvel {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'};

// A Delta Clockstamp carries at most 20 bits of ticks.
constexpr std::uint32_t kDeltaClockstampLimit = 0x100000u;
constexpr std::uint32_t kLargestDeltaClockstamp = 0xFFFFFu;

// One channel voice packet waiting to be written. Its order (track index × 1000000 + packets collected
// before it) grows strictly in walk order, so it is kept implicitly as the packet's position in the
// collected list.
struct TimedUMP {
    std::uint32_t tick = 0;
    std::uint32_t word = 0;
};

struct CollectedUMPs {
    std::vector<TimedUMP> packets;
    // Each track's packets form a run in (tick, order) order: [runs[i].first, runs[i].second).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
};

CollectedUMPs parseTimedChannelVoiceUMPs(ByteView smf, std::int64_t trackCount) {
    CollectedUMPs collected;
    const auto chunks = SMFTrackEventWalker::trackChunks(smf, trackCount);
    std::int64_t eventBytes = 0;
    for (const auto& chunk : chunks) {
        eventBytes += chunk.length;
    }
    // A channel event takes three bytes in most files (delta, two data bytes under running status).
    collected.packets.reserve(static_cast<std::size_t>(eventBytes / 3));
    const std::uint8_t* bytes = smf.data();
    for (const auto& chunk : chunks) {
        const std::size_t runStart = collected.packets.size();
        SMFTrackEventWalker::walk(
            smf, chunk, SMFMalformedEventPolicy::skip, [&](const SMFTimedTrackEvent& event) {
                const std::uint8_t status = event.status;
                if (status >= 0x80 && status < 0xF0) {
                    const std::uint8_t data1 = bytes[event.dataStart];
                    const std::uint8_t data2 =
                        event.dataEnd - event.dataStart > 1 ? bytes[event.dataStart + 1] : 0;
                    collected.packets.push_back(
                        {event.tick, *MIDI2ClipBuilder::midi1ChannelVoiceUMP(status, data1, data2)});
                }
                return SMFTrackWalkDecision::proceed;
            });
        if (collected.packets.size() > runStart) {
            collected.runs.emplace_back(runStart, collected.packets.size());
        }
    }
    return collected;
}

// Calls emit(const TimedUMP&) for every packet in (tick, order) order. Each track's packets are a run already
// in that order, so the runs are merged in one pass with a tournament tree of their heads, keyed by the next
// packet's tick and then the run's index (runs are in track order, so the lower index holds the lower order).
template <typename Emit> void forEachInClipOrder(const CollectedUMPs& collected, Emit&& emit) {
    const auto& runs = collected.runs;
    const TimedUMP* packets = collected.packets.data();
    if (runs.size() == 1) {
        for (const TimedUMP* p = packets + runs[0].first; p != packets + runs[0].second; ++p) {
            emit(*p);
        }
        return;
    }
    if (runs.empty()) {
        return;
    }
    constexpr std::uint64_t kExhausted = ~std::uint64_t{0};
    std::size_t leaves = 1;
    while (leaves < runs.size()) {
        leaves <<= 1;
    }
    std::vector<std::uint64_t> key(leaves, kExhausted);
    std::vector<const TimedUMP*> next(leaves, nullptr);
    std::vector<const TimedUMP*> end(leaves, nullptr);
    for (std::size_t run = 0; run < runs.size(); ++run) {
        next[run] = packets + runs[run].first;
        end[run] = packets + runs[run].second;
        key[run] = std::uint64_t{next[run]->tick} << 32 | run;
    }
    // loser[i] for the inner nodes 1 … leaves − 1: the run that lost the match at that node.
    std::vector<std::size_t> loser(leaves, 0);
    {
        std::vector<std::size_t> winner(2 * leaves);
        for (std::size_t i = 0; i < leaves; ++i) {
            winner[leaves + i] = i;
        }
        for (std::size_t i = leaves - 1; i >= 1; --i) {
            const std::size_t a = winner[2 * i];
            const std::size_t b = winner[2 * i + 1];
            const bool aWins = key[a] <= key[b];
            winner[i] = aWins ? a : b;
            loser[i] = aWins ? b : a;
        }
        loser[0] = winner[1];
    }
    std::size_t champion = loser[0];
    while (key[champion] != kExhausted) {
        // Every other head is later, or at this tick on a later track: the champion's packets at this tick
        // all go first.
        const TimedUMP* packet = next[champion];
        const std::uint32_t tick = packet->tick;
        do {
            emit(*packet);
            ++packet;
        } while (packet != end[champion] && packet->tick == tick);
        next[champion] = packet;
        // With many tracks the runs are read as that many interleaved streams, more than the hardware
        // prefetcher follows.
        if (end[champion] - packet > 16) {
            __builtin_prefetch(packet + 16);
        }
        std::uint64_t championKey = next[champion] != end[champion]
                                        ? (std::uint64_t{next[champion]->tick} << 32 | champion)
                                        : kExhausted;
        key[champion] = championKey;
        for (std::size_t node = (leaves + champion) >> 1; node >= 1; node >>= 1) {
            const std::size_t challenger = loser[node];
            const std::uint64_t challengerKey = key[challenger];
            const bool challengerWins = challengerKey < championKey;
            loser[node] = challengerWins ? champion : challenger;
            champion = challengerWins ? challenger : champion;
            championKey = challengerWins ? challengerKey : championKey;
        }
    }
}

// Appends big-endian words into a buffer sized for the expected count, growing only if that was short.
class WordWriter {
public:
    WordWriter(Bytes& out, std::size_t expectedWords) : out_(out), offset_(out.size()) {
        out_.reserve(offset_ + 4 * expectedWords);
    }
    // The buffer grows in steps small enough to stay in cache while they are filled.
    void ensure(std::size_t words) {
        if (offset_ + 4 * words > out_.size()) {
            out_.resize(std::max(offset_ + 4 * words, std::min(out_.size() + kStep, out_.capacity())));
        }
    }
    // appendWord: one word, most significant byte first.
    void appendWord(std::uint32_t word) {
        ensure(1);
        std::uint8_t* at = out_.data() + offset_;
        at[0] = static_cast<std::uint8_t>(word >> 24);
        at[1] = static_cast<std::uint8_t>(word >> 16);
        at[2] = static_cast<std::uint8_t>(word >> 8);
        at[3] = static_cast<std::uint8_t>(word);
        offset_ += 4;
    }
    void finish() { out_.resize(offset_); }

private:
    static constexpr std::size_t kStep = 64 * 1024;
    Bytes& out_;
    std::size_t offset_;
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
    if (smf.size() < 14 || std::memcmp(smf.data(), "MThd", 4) != 0 || SMFByteCodec::readU32(smf, 4) != 6) {
        return {};
    }
    const std::uint16_t declaredTrackCount = SMFByteCodec::readU16(smf, 10);
    const std::uint16_t division = SMFByteCodec::readU16(smf, 12);
    // SMPTE timing (bit 15) has no quarter note; 480 stands in for it.
    const std::uint16_t ticksPerQuarterNote =
        (division & 0x8000) ? 480 : std::max<std::uint16_t>(division, 1);

    const auto collected = parseTimedChannelVoiceUMPs(smf, declaredTrackCount);

    // Two words per packet plus the Delta Clockstamps that bridge wide gaps: those take 0xFFFFF ticks each
    // out of at most 2^32, so there are at most 4096 of them in the whole clip.
    Bytes clip(kSignature.begin(), kSignature.end());
    WordWriter words(clip, 7 + 2 * collected.packets.size() + 2 * 4096 + 5);
    words.appendWord(deltaClockstamp(0));
    words.appendWord(deltaClockstampTicksPerQuarterNote(ticksPerQuarterNote));
    words.appendWord(deltaClockstamp(0));
    words.appendWord(umpStream(0x20));
    for (int i = 0; i < 3; ++i) {
        words.appendWord(0);
    }
    std::uint32_t previous = 0;
    forEachInClipOrder(collected, [&](const TimedUMP& packet) {
        std::uint32_t delta = packet.tick >= previous ? packet.tick - previous : 0;
        while (delta >= kDeltaClockstampLimit) {
            words.appendWord(deltaClockstamp(kLargestDeltaClockstamp));
            words.appendWord(noop());
            delta -= kLargestDeltaClockstamp;
        }
        words.appendWord(deltaClockstamp(delta));
        words.appendWord(packet.word);
        previous = packet.tick;
    });
    words.appendWord(deltaClockstamp(0));
    words.appendWord(umpStream(0x21));
    for (int i = 0; i < 3; ++i) {
        words.appendWord(0);
    }
    words.finish();
    return clip;
}

MIDI2ClipBuildSummary summary(ByteView clip) {
    MIDI2ClipBuildSummary result;
    result.byteCount = static_cast<std::int64_t>(clip.size());
    if (clip.size() < kSignature.size() ||
        std::memcmp(clip.data(), kSignature.data(), kSignature.size()) != 0) {
        return result;
    }
    for (std::size_t offset = 8; offset + 3 < clip.size(); offset += 4) {
        ++result.umpWordCount;
        if ((clip[offset] >> 4) == 0x2) {
            ++result.channelVoiceWordCount;
        }
    }
    return result;
}

} // namespace MIDI2ClipBuilder
} // namespace parvel
