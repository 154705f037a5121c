// The clip importer on arbitrary bytes. A success is a well-formed format-1 file: the conductor plus one
// channel track per (group, channel) of the summary, each ending with its end-of-track event, holding exactly
// the imported channel events. A failure is the reader's error or one of the two import errors.

#include "FuzzCheck.h"

#include "loader/ParvelFileLoader.h"
#include "midi/SMFByteCodec.h"
#include "midi/SMFTrackEventWalker.h"
#include "midi2/MIDI2ClipImporter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace parvel;

namespace {

void checkSummary(const MIDI2ClipImportSummary& summary, std::int64_t packetCount) {
    PARVEL_FUZZ_CHECK(summary.totalPackets == packetCount);
    PARVEL_FUZZ_CHECK(summary.ticksPerQuarterNote != 0);
    PARVEL_FUZZ_CHECK(summary.importedPackets + summary.unsupportedPackets + summary.deltaClockstampPackets <=
                      summary.totalPackets);
    PARVEL_FUZZ_CHECK(summary.midi2ChannelVoiceDownConverted <= summary.midi2ChannelVoicePackets);
    const std::int64_t midi1Imported = summary.importedPackets - summary.midi2ChannelVoiceDownConverted -
                                       summary.flexTempoPackets - summary.flexTimeSignaturePackets;
    PARVEL_FUZZ_CHECK(midi1Imported >= 0 && midi1Imported <= summary.midi1ChannelVoicePackets);
    PARVEL_FUZZ_CHECK(summary.debugDescription().rfind("packets ", 0) == 0);

    PARVEL_FUZZ_CHECK(summary.groups.size() == summary.channelsByGroup.size());
    std::int64_t channels = 0;
    for (std::size_t i = 0; i < summary.groups.size(); ++i) {
        const std::uint8_t group = summary.groups[i];
        PARVEL_FUZZ_CHECK(group < 16 && (i == 0 || summary.groups[i - 1] < group));
        const auto found = summary.channelsByGroup.find(group);
        PARVEL_FUZZ_CHECK(found != summary.channelsByGroup.end() && !found->second.empty());
        for (std::size_t c = 0; c < found->second.size(); ++c) {
            PARVEL_FUZZ_CHECK(found->second[c] < 16 && (c == 0 || found->second[c - 1] < found->second[c]));
        }
        channels += static_cast<std::int64_t>(found->second.size());
    }
    PARVEL_FUZZ_CHECK(channels == summary.trackCount && summary.trackCount >= 1);
}

std::string trackName(std::uint8_t group, std::uint8_t channel) {
    const std::string name = "Ch " + std::to_string(channel + 1);
    return group == 0 ? name : "Group " + std::to_string(group + 1) + " " + name;
}

void checkSMF(const MIDI2ClipImportResult& result) {
    const Bytes& smf = result.smfData;
    const MIDI2ClipImportSummary& summary = result.summary;
    const auto checked = ParvelFileLoader::parseSupportedSMF(smf);
    PARVEL_FUZZ_CHECK(checked && checked->format == 1 && checked->trackCount == summary.trackCount + 1);
    PARVEL_FUZZ_CHECK(SMFByteCodec::readU16(smf, 12) == summary.ticksPerQuarterNote);

    std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;
    for (std::uint8_t group : summary.groups) {
        for (std::uint8_t channel : summary.channelsByGroup.at(group)) {
            keys.emplace_back(group, channel);
        }
    }
    const auto chunks = SMFTrackEventWalker::trackChunks(smf, checked->trackCount);
    PARVEL_FUZZ_CHECK(static_cast<std::int64_t>(chunks.size()) == checked->trackCount);
    PARVEL_FUZZ_CHECK(chunks.back().dataEnd == static_cast<std::int64_t>(smf.size()));

    std::int64_t channelEvents = 0;
    std::int64_t tempos = 0;
    std::int64_t timeSignatures = 0;
    for (const SMFTrackChunk& chunk : chunks) {
        const bool conductor = chunk.index == 0;
        std::int64_t reachedOffset = chunk.dataStart;
        std::int64_t events = 0;
        bool endOfTrack = false;
        SMFTrackEventWalker::walk(
            smf, chunk, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& event) {
                PARVEL_FUZZ_CHECK(!endOfTrack);
                reachedOffset = event.dataEnd;
                const bool meta = event.status == 0xFF;
                PARVEL_FUZZ_CHECK(meta || event.status < 0xF0);
                if (meta) {
                    endOfTrack = event.metaType == 0x2F && event.dataStart == event.dataEnd;
                    tempos += conductor && event.metaType == 0x51;
                    timeSignatures += conductor && event.metaType == 0x58;
                    if (!conductor && events == 0) {
                        const auto& [group, channel] = keys[static_cast<std::size_t>(chunk.index - 1)];
                        const std::string name(smf.begin() + event.dataStart, smf.begin() + event.dataEnd);
                        PARVEL_FUZZ_CHECK(event.metaType == 0x03 && name == trackName(group, channel));
                    }
                } else {
                    PARVEL_FUZZ_CHECK(!conductor && events > 0);
                    PARVEL_FUZZ_CHECK((event.status & 0x0F) ==
                                      keys[static_cast<std::size_t>(chunk.index - 1)].second);
                    ++channelEvents;
                }
                ++events;
                return SMFTrackWalkDecision::proceed;
            });
        PARVEL_FUZZ_CHECK(endOfTrack && reachedOffset == chunk.dataEnd);
    }
    PARVEL_FUZZ_CHECK(channelEvents ==
                      summary.importedPackets - summary.flexTempoPackets - summary.flexTimeSignaturePackets);
    PARVEL_FUZZ_CHECK(tempos == std::max<std::int64_t>(1, summary.flexTempoPackets));
    PARVEL_FUZZ_CHECK(timeSignatures == std::max<std::int64_t>(1, summary.flexTimeSignaturePackets));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data(bytes, size);
    const auto packets = MIDI2ClipImporter::parsePackets(data);
    const auto imported = MIDI2ClipImporter::importPlayableSMF(data);
    if (!packets) {
        PARVEL_FUZZ_CHECK(!imported && imported.error() == packets.error());
        return 0;
    }
    if (!imported) {
        using Kind = MIDI2ClipImportError::Kind;
        PARVEL_FUZZ_CHECK(imported.error().kind == Kind::tickOverflow ||
                          imported.error().kind == Kind::noPlayableEvents);
        PARVEL_FUZZ_CHECK(!imported.error().description().empty());
        return 0;
    }
    checkSummary(imported->summary, static_cast<std::int64_t>(packets->size()));
    checkSMF(imported.value());
    return 0;
}
