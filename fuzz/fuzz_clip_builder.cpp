// The clip builder on arbitrary bytes. The clip is empty exactly when the header tests fail; otherwise it
// frames cleanly, its summary agrees with its words, it carries every channel event of the file's tracks in
// (tick, track, file) order with its own delta clockstamp, and it imports back.

#include "FuzzCheck.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImporter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace parvel;

namespace {

struct TimedWord {
    std::uint64_t tick;
    std::uint32_t word;
    friend bool operator==(const TimedWord&, const TimedWord&) = default;
};

// The channel events of every track, as the walker reports them, in the order the clip must hold them.
std::vector<TimedWord> expectedWords(ByteView smf) {
    std::vector<TimedWord> words;
    for (const SMFTrackChunk& chunk : SMFTrackEventWalker::trackChunks(smf, SMFByteCodec::readU16(smf, 10))) {
        SMFTrackEventWalker::walk(
            smf, chunk, SMFMalformedEventPolicy::skip, [&](const SMFTimedTrackEvent& event) {
                if (event.status >= 0x80 && event.status < 0xF0) {
                    const std::uint32_t data1 = smf[static_cast<std::size_t>(event.dataStart)];
                    const std::uint32_t data2 = event.dataEnd - event.dataStart == 2
                                                    ? smf[static_cast<std::size_t>(event.dataStart + 1)]
                                                    : 0;
                    words.push_back(
                        {event.tick, 0x20000000u | std::uint32_t{event.status} << 16 | data1 << 8 | data2});
                }
                return SMFTrackWalkDecision::proceed;
            });
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const TimedWord& a, const TimedWord& b) { return a.tick < b.tick; });
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView smf(bytes, size);
    const Bytes clip = MIDI2ClipBuilder::build(smf);
    const MIDI2ClipBuildSummary summary = MIDI2ClipBuilder::summary(clip);
    PARVEL_FUZZ_CHECK(summary.byteCount == static_cast<std::int64_t>(clip.size()));
    PARVEL_FUZZ_CHECK(MIDI2ClipBuilder::summaryOfBuild(smf) == summary);
    const MIDI2ClipBuild built = MIDI2ClipBuilder::buildWithSummary(smf);
    PARVEL_FUZZ_CHECK(built.clip == clip && built.summary == summary);
    if (const auto header = SMFHeader::read(smf)) {
        const auto chunks = SMFTrackEventWalker::trackChunks(smf, header->trackCount);
        const MIDI2ClipBuild fromChunks = MIDI2ClipBuilder::buildWithSummary(smf, header.value(), chunks);
        PARVEL_FUZZ_CHECK(fromChunks.clip == clip && fromChunks.summary == summary);
        PARVEL_FUZZ_CHECK(MIDI2ClipBuilder::summaryOfBuild(smf, chunks) == summary);
    }

    const bool validHeader = smf.size() >= 14 && smf[0] == 'M' && smf[1] == 'T' && smf[2] == 'h' &&
                             smf[3] == 'd' && SMFByteCodec::readU32(smf, 4) == 6;
    PARVEL_FUZZ_CHECK(clip.empty() == !validHeader);
    if (clip.empty()) {
        PARVEL_FUZZ_CHECK(summary == MIDI2ClipBuildSummary{});
        return 0;
    }

    const auto packets = MIDI2ClipImporter::parsePackets(clip);
    PARVEL_FUZZ_CHECK(packets.hasValue());
    PARVEL_FUZZ_CHECK(summary.umpWordCount == static_cast<std::int64_t>(clip.size() - 8) / 4);

    const std::uint16_t division = SMFByteCodec::readU16(smf, 12);
    const std::uint32_t ticksPerQuarter =
        (division & 0x8000) != 0 ? 480 : std::max<std::uint32_t>(1, division);
    const std::vector<UMPPacket>& list = packets.value();
    PARVEL_FUZZ_CHECK(list.size() >= 6);
    PARVEL_FUZZ_CHECK(list[0].word0() == 0x00400000 && list[1].word0() == (0x00300000 | ticksPerQuarter));
    PARVEL_FUZZ_CHECK(list[2].word0() == 0x00400000 && list[3].word0() == 0xF0200000 &&
                      list[3].wordCount == 4);
    PARVEL_FUZZ_CHECK(list[list.size() - 2].word0() == 0x00400000);
    PARVEL_FUZZ_CHECK(list.back().word0() == 0xF0210000 && list.back().wordCount == 4);

    // Between the framing: (delta clockstamp, channel voice word) pairs, long gaps as (0x004FFFFF, NOOP).
    std::vector<TimedWord> written;
    std::uint64_t tick = 0;
    PARVEL_FUZZ_CHECK(list.size() % 2 == 0);
    for (std::size_t i = 4; i + 2 < list.size(); i += 2) {
        const UMPPacket& clock = list[i];
        const UMPPacket& next = list[i + 1];
        PARVEL_FUZZ_CHECK(clock.messageType() == 0 && clock.utilityStatus() == 4);
        tick += clock.utilityData20();
        if (next.word0() == 0) {
            PARVEL_FUZZ_CHECK(clock.utilityData20() == 0xFFFFF);
        } else {
            PARVEL_FUZZ_CHECK(next.messageType() == 2 && next.wordCount == 1);
            written.push_back({tick, next.word0()});
        }
    }
    PARVEL_FUZZ_CHECK(summary.channelVoiceWordCount == static_cast<std::int64_t>(written.size()));
    PARVEL_FUZZ_CHECK(written == expectedWords(smf));

    const auto imported = MIDI2ClipImporter::importPlayableSMF(clip);
    if (written.empty()) {
        PARVEL_FUZZ_CHECK(!imported && imported.error().kind == MIDI2ClipImportError::Kind::noPlayableEvents);
        PARVEL_FUZZ_CHECK(!summary.isPlayableCompanion());
    } else if (tick > 0xFFFFFFFFu) {
        // Standard MIDI File tracks may run past 2^32 ticks; the clip importer counts 32 bits and says so.
        PARVEL_FUZZ_CHECK(summary.isPlayableCompanion());
        PARVEL_FUZZ_CHECK(!imported && imported.error().kind == MIDI2ClipImportError::Kind::tickOverflow);
    } else {
        PARVEL_FUZZ_CHECK(summary.isPlayableCompanion());
        PARVEL_FUZZ_CHECK(imported.hasValue());
        const MIDI2ClipImportSummary& back = imported->summary;
        PARVEL_FUZZ_CHECK(back.midi1ChannelVoicePackets == summary.channelVoiceWordCount);
        PARVEL_FUZZ_CHECK(back.importedPackets == summary.channelVoiceWordCount);
        PARVEL_FUZZ_CHECK(back.ticksPerQuarterNote == ticksPerQuarter);
        PARVEL_FUZZ_CHECK(back.groups == std::vector<std::uint8_t>{0});
    }
    return 0;
}
