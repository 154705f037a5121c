// MIDIFileInfo::parse on arbitrary bytes, compared with a plain model of the analysis: every note start
// stored, each lane's ticks sorted and cut into phrases. The library builds phrases while it walks and
// merges them per lane, so the two must agree to the last bit. The loader's check must agree too.

#include "FuzzCheck.h"

#include "loader/ParvelFileLoader.h"
#include "midi/MIDIFileInfo.h"
#include "midi/SMFByteCodec.h"
#include "midi/SMFTrackEventWalker.h"
#include "sequence/SequencedSong.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace parvel;

namespace {

struct TickLane {
    std::string label;
    std::vector<std::uint64_t> ticks;
};

std::string keyName(std::int8_t sharpsFlats, bool minor) {
    static const std::array<const char*, 15> majorNames{"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                                        "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
    static const std::array<const char*, 15> minorNames{"Ab", "Eb", "Bb", "F",  "C",  "G",  "D", "A",
                                                        "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
    const std::string name =
        sharpsFlats < -7 || sharpsFlats > 7
            ? "Unknown"
            : (minor ? minorNames : majorNames)[static_cast<std::size_t>(sharpsFlats + 7)];
    return name + (minor ? " minor" : " major");
}

std::vector<MIDITrackPhraseLane> phraseLanes(std::vector<TickLane> lanes, std::uint64_t maxTick,
                                             std::uint32_t gap) {
    std::vector<MIDITrackPhraseLane> result;
    if (maxTick == 0) {
        return result;
    }
    const auto normalized = [&](std::uint64_t start, std::uint64_t end) {
        const double startFraction = static_cast<double>(start) / static_cast<double>(maxTick);
        double endFraction = std::min(static_cast<double>(end) / static_cast<double>(maxTick) + 0.01, 1.0);
        if (startFraction + 0.005 > endFraction) {
            endFraction = startFraction + 0.005;
        }
        return std::pair{startFraction, endFraction};
    };
    for (TickLane& lane : lanes) {
        if (lane.ticks.empty()) {
            continue;
        }
        std::sort(lane.ticks.begin(), lane.ticks.end());
        MIDITrackPhraseLane out{lane.label, {}};
        std::uint64_t start = lane.ticks.front();
        std::uint64_t previous = start;
        for (std::uint64_t tick : lane.ticks) {
            if (tick - previous > gap) {
                out.phrases.push_back(normalized(start, previous));
                start = tick;
            }
            previous = tick;
        }
        out.phrases.push_back(normalized(start, previous));
        result.push_back(std::move(out));
    }
    return result;
}

MIDIFileInfo model(ByteView data) {
    MIDIFileInfo info;
    if (data.size() < 14 || !std::equal(data.begin(), data.begin() + 4, "MThd") ||
        SMFByteCodec::readU32(data, 4) != 6) {
        return info;
    }
    info.format = SMFByteCodec::readU16(data, 8);
    info.trackCount = info.displayTrackCount = SMFByteCodec::readU16(data, 10);
    std::uint32_t ticksPerQuarter = (data[12] & 0x80) != 0 ? data[13] : SMFByteCodec::readU16(data, 12);
    ticksPerQuarter = std::max<std::uint32_t>(ticksPerQuarter, 1);
    info.isSupportedFormat = info.format <= 1;
    if (!info.isSupportedFormat || info.trackCount == 0) {
        return info;
    }

    std::uint64_t maxTick = 0;
    std::array<std::vector<std::uint64_t>, 16> channelTicks;
    std::vector<TickLane> trackLanes;
    for (const SMFTrackChunk& chunk : SMFTrackEventWalker::trackChunks(data, info.trackCount)) {
        TickLane lane{std::to_string(chunk.index + 1), {}};
        SMFTrackEventWalker::walk(
            data, chunk, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& event) {
                maxTick = std::max(maxTick, event.tick);
                const auto at = [&](std::int64_t index) {
                    return data[static_cast<std::size_t>(event.dataStart + index)];
                };
                const std::int64_t length = event.dataEnd - event.dataStart;
                if (event.status == 0xFF && event.metaType == 0x51 && length >= 3) {
                    info.tempoChanges.emplace_back(event.tick, std::uint32_t{at(0)} << 16 |
                                                                   std::uint32_t{at(1)} << 8 | at(2));
                }
                if ((event.status & 0xF0) == 0x90 && at(1) != 0) {
                    lane.ticks.push_back(event.tick);
                    channelTicks[event.status & 0x0F].push_back(event.tick);
                } else if (event.status == 0xFF && event.metaType == 0x51 && length >= 3 && !info.tempoBPM) {
                    const std::uint32_t microseconds =
                        std::uint32_t{at(0)} << 16 | std::uint32_t{at(1)} << 8 | at(2);
                    if (microseconds != 0) {
                        info.tempoBPM = 60000000.0 / microseconds;
                    }
                } else if (event.status == 0xFF && event.metaType == 0x59 && length >= 2 &&
                           !info.keySignature) {
                    info.keySignature = keyName(static_cast<std::int8_t>(at(0)), at(1) == 1);
                }
                return SMFTrackWalkDecision::proceed;
            });
        trackLanes.push_back(std::move(lane));
    }

    std::vector<TickLane> channelLanes;
    for (auto& ticks : channelTicks) {
        if (!ticks.empty()) {
            channelLanes.push_back({std::to_string(channelLanes.size() + 1), std::move(ticks)});
        }
    }
    const bool byChannel = info.format == 0 && !channelLanes.empty();
    if (byChannel) {
        info.displayTrackCount = static_cast<std::int64_t>(channelLanes.size());
        info.wasExplodedFromFormat0 = channelLanes.size() > 1;
    }
    info.lastTick = maxTick;
    info.timelineLanes = phraseLanes(byChannel ? std::move(channelLanes) : std::move(trackLanes), maxTick,
                                     2 * ticksPerQuarter);
    return info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data(bytes, size);
    const MIDIFileInfo info = MIDIFileInfo::parse(data);
    PARVEL_FUZZ_CHECK(info == model(data));

    // The length from the analysis is the length from a walk of its own.
    const auto walked = songDuration(data);
    const auto fromAnalysis = songDuration(data, info);
    PARVEL_FUZZ_CHECK(walked.hasValue() == fromAnalysis.hasValue());
    if (walked) {
        PARVEL_FUZZ_CHECK(walked.value().value == fromAnalysis.value().value);
    }

    const auto checked = ParvelFileLoader::parseSupportedSMF(data);
    if (checked) {
        PARVEL_FUZZ_CHECK(checked.value() == info && info.isSupportedFormat && info.trackCount >= 1);
    } else if (checked.error().kind() == ParvelLoadError::Kind::unsupportedMIDIFormat) {
        PARVEL_FUZZ_CHECK(checked.error().format() == info.format && !info.isSupportedFormat);
    } else {
        PARVEL_FUZZ_CHECK(checked.error().kind() == ParvelLoadError::Kind::malformedMIDIData);
    }
    return 0;
}
