#include "midi/MIDIFileInfo.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"
#include "midi/SMFTrackEventWalker.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace parvel {
namespace {

using TickPhrase = std::pair<std::uint64_t, std::uint64_t>;

// The phrases of one lane, built from its note starts as they come, so that no list of every note start
// is kept. Within one run (one track) the ticks never decrease; a lane fed by several runs (a channel of
// a format-0 file with more than one track) has its phrases merged once at the end.
class PhraseBuilder {
public:
    explicit PhraseBuilder(std::uint64_t gap) : gap_(gap) {}

    void add(std::uint64_t tick) {
        if (!open_ || tick < previous_) [[unlikely]] {
            endRun();
            start_ = previous_ = tick;
            open_ = true;
            return;
        }
        if (tick - previous_ > gap_) {
            phrases_.emplace_back(start_, previous_);
            start_ = tick;
        }
        previous_ = tick;
    }

    // The same as add() for each tick; the ticks must not decrease.
    void addAll(const std::uint64_t* ticks, std::size_t count) {
        if (count == 0) {
            return;
        }
        add(ticks[0]);
        std::size_t phraseStart = 0; // index of the current phrase's first tick, once it starts here
        for (std::size_t i = 1; i < count; ++i) {
            if (ticks[i] - ticks[i - 1] > gap_) [[unlikely]] {
                phrases_.emplace_back(phraseStart == 0 ? start_ : ticks[phraseStart], ticks[i - 1]);
                phraseStart = i;
            }
        }
        if (phraseStart != 0) {
            start_ = ticks[phraseStart];
        }
        previous_ = ticks[count - 1];
    }

    void endRun() {
        if (open_) {
            phrases_.emplace_back(start_, previous_);
            open_ = false;
            ++runs_;
        }
    }

    bool empty() const { return phrases_.empty() && !open_; }

    // Phrases in time order, as the sorted union of every run's ticks would give them: two phrases
    // join when the later one starts no more than the gap after the end of the earlier one.
    std::vector<TickPhrase> finish() {
        endRun();
        if (runs_ <= 1) {
            return std::move(phrases_);
        }
        std::sort(phrases_.begin(), phrases_.end());
        std::vector<TickPhrase> merged;
        merged.reserve(phrases_.size());
        for (const auto& phrase : phrases_) {
            if (!merged.empty() &&
                (phrase.first <= merged.back().second || phrase.first - merged.back().second <= gap_)) {
                merged.back().second = std::max(merged.back().second, phrase.second);
            } else {
                merged.push_back(phrase);
            }
        }
        return merged;
    }

private:
    std::vector<TickPhrase> phrases_;
    std::uint64_t gap_;
    std::uint64_t start_ = 0;
    std::uint64_t previous_ = 0;
    bool open_ = false;
    int runs_ = 0;
};

std::string keyName(std::int8_t sharpsFlats, bool minor) {
    static constexpr std::array<const char*, 15> major{"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                                       "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
    static constexpr std::array<const char*, 15> minorNames{"Ab", "Eb", "Bb", "F",  "C",  "G",  "D", "A",
                                                            "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
    std::string name = "Unknown";
    if (sharpsFlats >= -7 && sharpsFlats <= 7) {
        name = (minor ? minorNames : major)[static_cast<std::size_t>(sharpsFlats + 7)];
    }
    return name + (minor ? " minor" : " major");
}

std::pair<double, double> normalizedPhrase(std::uint64_t start, std::uint64_t end, std::uint64_t maxTick) {
    const double max = static_cast<double>(maxTick);
    const double startFraction = static_cast<double>(start) / max;
    double endFraction = std::min(static_cast<double>(end) / max + 0.01, 1.0);
    if (startFraction + 0.005 > endFraction) {
        endFraction = startFraction + 0.005;
    }
    return {startFraction, endFraction};
}

struct LaneSource {
    std::string label;
    PhraseBuilder* builder;
};

std::vector<MIDITrackPhraseLane> phraseLanes(const std::vector<LaneSource>& lanes, std::uint64_t maxTick) {
    std::vector<MIDITrackPhraseLane> result;
    if (maxTick == 0) {
        return result;
    }
    for (const auto& lane : lanes) {
        const auto phrases = lane.builder->finish();
        if (phrases.empty()) {
            continue;
        }
        MIDITrackPhraseLane out{lane.label, {}};
        out.phrases.reserve(phrases.size());
        for (const auto& [start, end] : phrases) {
            out.phrases.push_back(normalizedPhrase(start, end, maxTick));
        }
        result.push_back(std::move(out));
    }
    return result;
}

// Tempo and key: only the first usable event of each counts.
void readMeta(MIDIFileInfo& info, ByteView smf, const SMFTimedTrackEvent& e) {
    const std::uint8_t* bytes = smf.data();
    const std::int64_t length = e.dataEnd - e.dataStart;
    if (const auto microsecondsPerQuarter = setTempoOf(smf, e)) {
        info.tempoChanges.emplace_back(e.tick, *microsecondsPerQuarter);
        if (*microsecondsPerQuarter != 0 && !info.tempoBPM) {
            info.tempoBPM = 60000000.0 / *microsecondsPerQuarter;
        }
    } else if (e.metaType == SMFMetaType::keySignature && length >= 2 && !info.keySignature) {
        info.keySignature =
            keyName(static_cast<std::int8_t>(bytes[e.dataStart]), bytes[e.dataStart + 1] == 1);
    }
}

// Walks one track, feeding its note starts to `lanes` (indexed by channel when split by channel, else
// the track's single lane) and its tempo and key to `info`. Returns the track's largest tick.
//
// Note starts wait in a small block and reach the phrase builders in bulk: per note-on the walk only
// stores the tick and counts it when the velocity is not 0, which keeps that unpredictable test from
// becoming a branch.
template <bool splitByChannel>
std::uint64_t analyseTrack(ByteView data, const SMFTrackChunk& chunk, PhraseBuilder* lanes,
                           MIDIFileInfo& info) {
    constexpr std::size_t blockSize = 4096;
    std::array<std::uint64_t, blockSize> ticks;
    std::array<std::uint8_t, splitByChannel ? blockSize : 1> channels;
    std::size_t pending = 0;
    const auto flush = [&](std::size_t count) {
        if constexpr (splitByChannel) {
            for (std::size_t i = 0; i < count; ++i) {
                lanes[channels[i]].add(ticks[i]);
            }
        } else {
            lanes->addAll(ticks.data(), count);
        }
    };
    const std::uint8_t* bytes = data.data();
    std::uint64_t lastTick = 0; // ticks never decrease along a track, so its last is its largest
    SMFTrackEventWalker::walk(data, chunk, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& e) {
        lastTick = e.tick;
        if ((e.status & 0xF0) == 0x90) {
            ticks[pending] = e.tick;
            if constexpr (splitByChannel) {
                channels[pending] = e.status & 0x0F;
            }
            pending += bytes[e.dataStart + 1] != 0;
            if (pending == blockSize) [[unlikely]] {
                flush(pending);
                pending = 0;
            }
        } else if (e.status == smfMetaStatus) [[unlikely]] {
            readMeta(info, data, e);
        }
        return SMFTrackWalkDecision::proceed;
    });
    flush(pending);
    return lastTick;
}

} // namespace

MIDIFileInfo MIDIFileInfo::parse(ByteView data) {
    const auto header = SMFHeader::read(data);
    if (!header) {
        return {};
    }
    const bool analysed = (header->format == 0 || header->format == 1) && header->trackCount != 0;
    return parse(data, header.value(),
                 analysed ? SMFTrackEventWalker::trackChunks(data, header->trackCount)
                          : std::vector<SMFTrackChunk>{});
}

MIDIFileInfo MIDIFileInfo::parse(ByteView data, const SMFHeader& header,
                                 std::span<const SMFTrackChunk> chunks) {
    MIDIFileInfo info;
    info.format = header.format;
    const std::uint16_t declaredTracks = header.trackCount;
    // A time-code division counts ticks per frame in its low byte; they stand in for a quarter note.
    std::uint64_t ticksPerQuarter = header.hasTimeCodeDivision() ? header.division & 0xFFu : header.division;
    if (ticksPerQuarter == 0) {
        ticksPerQuarter = 1;
    }
    info.trackCount = declaredTracks;
    info.displayTrackCount = declaredTracks;
    info.isSupportedFormat = info.format == 0 || info.format == 1;
    if (!info.isSupportedFormat || declaredTracks == 0) {
        return info;
    }

    const std::uint64_t phraseGap = 2 * ticksPerQuarter;
    const bool splitByChannel = info.format == 0;

    // A format-0 file's lanes are its channels; a format-1 file's are its tracks. A note start always
    // feeds both in the model, but only one of them can ever be shown: a format-0 file without channel
    // note starts has no track note starts either.
    std::vector<PhraseBuilder> builders(splitByChannel ? 16 : chunks.size(), PhraseBuilder(phraseGap));

    std::uint64_t maxTick = 0;
    for (const auto& chunk : chunks) {
        PhraseBuilder& trackBuilder = builders[splitByChannel ? 0 : static_cast<std::size_t>(chunk.index)];
        const std::uint64_t lastTick = splitByChannel ? analyseTrack<true>(data, chunk, builders.data(), info)
                                                      : analyseTrack<false>(data, chunk, &trackBuilder, info);
        maxTick = std::max(maxTick, lastTick);
        if (splitByChannel) {
            for (auto& builder : builders) {
                builder.endRun();
            }
        } else {
            trackBuilder.endRun();
        }
    }

    std::vector<LaneSource> lanes;
    if (splitByChannel) {
        for (auto& builder : builders) {
            if (!builder.empty()) {
                lanes.push_back({std::to_string(lanes.size() + 1), &builder});
            }
        }
        if (!lanes.empty()) {
            info.displayTrackCount = static_cast<std::int64_t>(lanes.size());
            info.wasExplodedFromFormat0 = lanes.size() > 1;
        }
    } else {
        for (std::size_t index = 0; index < builders.size(); ++index) {
            if (!builders[index].empty()) {
                lanes.push_back({std::to_string(index + 1), &builders[index]});
            }
        }
    }
    info.lastTick = maxTick;
    info.timelineLanes = phraseLanes(lanes, maxTick);
    return info;
}

} // namespace parvel
