#include "sequence/SequencedSong.h"

#include "midi/SMFMetaEvent.h"
#include "midi/SMFTrackEventWalker.h"
#include "sequence/PlayableSMFHeader.h"
#include "sequence/TempoMap.h"

#include <algorithm>

namespace parvel {

namespace {

// Universal "GM System On" (09 01), "GM System Off" (09 02) and "GM2 System On" (09 03), the GS reset
// and the XG "System On"; bodies without F0 and F7.
bool isSystemReset(ByteView body) {
    if (body.size() == 4 && body[0] == 0x7E && body[2] == 0x09 && body[3] >= 0x01 && body[3] <= 0x03) {
        return true;
    }
    static constexpr std::uint8_t gsReset[] = {0x41, 0x00, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    if (body.size() == 9 && body[0] == gsReset[0] &&
        std::equal(body.begin() + 2, body.end(), std::begin(gsReset) + 2)) {
        return true;
    }
    static constexpr std::uint8_t xgOn[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
    return body.size() == 7 && body[0] == xgOn[0] && (body[1] & 0xF0u) == 0x10 &&
           std::equal(body.begin() + 2, body.end(), std::begin(xgOn) + 2);
}

bool endsWithEox(ByteView payload) {
    return !payload.empty() && payload.back() == 0xF7;
}

// Events are collected with their tick in place of their frame (a tick count fits the field's 63
// bits), then put in time order and given their frames where they lie: a large song needs one list,
// not two.
class SongBuilder {
public:
    explicit SongBuilder(ByteView smf) : smf_(smf) {}

    // Room for every event of these tracks, counted first so that the list is never regrown.
    void reserveFor(const std::vector<SMFTrackChunk>& tracks) {
        std::size_t count = 0;
        for (const SMFTrackChunk& track : tracks) {
            SMFTrackEventWalker::walk(smf_, track, SMFMalformedEventPolicy::stop,
                                      [&](const SMFTimedTrackEvent&) {
                                          ++count;
                                          return SMFTrackWalkDecision::proceed;
                                      });
        }
        events_.reserve(count);
    }

    void readTrack(const SMFTrackChunk& track) {
        runStarts_.push_back(events_.size());
        Bytes pending; // a system-exclusive message continued in 0xF7 packets
        bool pendingActive = false;
        SMFTrackEventWalker::walk(
            smf_, track, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& e) {
                const Ticks tick{e.tick};
                endTick_ = std::max(endTick_, tick);
                const ByteView payload = smf_.subspan(static_cast<std::size_t>(e.dataStart),
                                                      static_cast<std::size_t>(e.dataEnd - e.dataStart));
                if (e.status < 0xF0) {
                    SongEvent event;
                    event.status = e.status;
                    event.data1 = payload[0] & 0x7Fu;
                    event.data2 = payload.size() > 1 ? payload[1] & 0x7Fu : 0;
                    event.at = atTick(tick);
                    events_.push_back(event);
                } else if (e.status == 0xF0) {
                    pendingActive = !endsWithEox(payload);
                    if (pendingActive) {
                        pending.assign(payload.begin(), payload.end());
                    } else {
                        addSysex(tick, payload.first(payload.size() - 1));
                    }
                } else if (e.status == 0xF7) {
                    if (pendingActive) {
                        pending.insert(pending.end(), payload.begin(), payload.end());
                        if (endsWithEox(payload) || pending.size() > maxSysexBodyLength) {
                            pendingActive = false;
                            addSysex(tick, ByteView(pending).first(pending.size() - 1));
                        }
                    } else if (payload.size() >= 2 && payload.front() == 0xF0 && endsWithEox(payload)) {
                        // An escaped complete message.
                        addSysex(tick, payload.subspan(1, payload.size() - 2));
                    }
                } else if (const auto tempo = setTempoOf(smf_, e)) {
                    tempoChanges_.push_back({tick, *tempo});
                }
                return SMFTrackWalkDecision::proceed;
            });
    }

    SequencedSong finish(std::uint16_t division, SampleRate rate) {
        mergeTracks();
        const TempoMap map(division, std::move(tempoChanges_));
        for (SongEvent& event : events_) {
            event.at = map.samplesAt(Ticks{static_cast<std::uint64_t>(event.at.count)}, rate);
        }
        return SequencedSong(std::move(events_), std::move(sysexBytes_), rate, map.samplesAt(endTick_, rate),
                             map.secondsAt(endTick_));
    }

private:
    // The synthesizer only gets bodies of data bytes of a sane length.
    void addSysex(Ticks tick, ByteView body) {
        if (body.empty() || body.size() > maxSysexBodyLength ||
            std::any_of(body.begin(), body.end(), [](std::uint8_t b) { return b >= 0x80; })) {
            return;
        }
        SongEvent event;
        event.kind = isSystemReset(body) ? SongEventKind::systemReset : SongEventKind::systemExclusive;
        event.status = 0xF0;
        event.sysexOffset = static_cast<std::uint32_t>(sysexBytes_.size());
        const auto length = static_cast<std::uint32_t>(body.size());
        sysexBytes_.insert(sysexBytes_.end(),
                           {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                            static_cast<std::uint8_t>(length >> 16),
                            static_cast<std::uint8_t>(length >> 24)});
        sysexBytes_.insert(sysexBytes_.end(), body.begin(), body.end());
        event.at = atTick(tick);
        events_.push_back(event);
    }

    // Each track is in time order: merging neighbouring tracks, pass after pass, orders the song in
    // log2(tracks) passes. std::merge takes from the earlier track first at equal ticks, so events at
    // one tick keep track order, then file order.
    void mergeTracks() {
        const auto byTick = [](const SongEvent& a, const SongEvent& b) { return a.at < b.at; };
        // One track, or tracks that never overlap, are in order already.
        if (std::is_sorted(events_.begin(), events_.end(), byTick)) {
            return;
        }
        std::vector<std::size_t> runs = runStarts_;
        runs.push_back(events_.size());
        std::vector<SongEvent> merged(events_.size());
        while (runs.size() > 2) {
            std::vector<std::size_t> next;
            for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
                next.push_back(runs[i]);
                const auto begin = events_.begin();
                const std::size_t middle = runs[i + 1];
                const std::size_t end = i + 2 < runs.size() ? runs[i + 2] : runs[i + 1];
                std::merge(
                    begin + static_cast<std::ptrdiff_t>(runs[i]), begin + static_cast<std::ptrdiff_t>(middle),
                    begin + static_cast<std::ptrdiff_t>(middle), begin + static_cast<std::ptrdiff_t>(end),
                    merged.begin() + static_cast<std::ptrdiff_t>(runs[i]), byTick);
            }
            next.push_back(events_.size());
            events_.swap(merged);
            runs.swap(next);
        }
    }

    // Ticks stay below 2^63: at most 2^28 a delta and fewer deltas than a file has bytes.
    static Samples atTick(Ticks tick) { return Samples{static_cast<std::int64_t>(tick.count)}; }

    ByteView smf_;
    std::vector<SongEvent> events_;      // `at` holds the tick until finish()
    std::vector<std::size_t> runStarts_; // where each track's events begin
    std::vector<TempoChange> tempoChanges_;
    Bytes sysexBytes_;
    Ticks endTick_;
};

} // namespace

Expected<SequencedSong, MIDIFilePlayerError> SequencedSong::make(ByteView smf, SampleRate rate) {
    auto header = readPlayableSMFHeader(smf);
    if (!header) {
        return header.error();
    }
    SongBuilder builder(smf);
    const auto tracks = SMFTrackEventWalker::trackChunks(smf, header->trackCount);
    builder.reserveFor(tracks);
    for (const SMFTrackChunk& track : tracks) {
        builder.readTrack(track);
    }
    return builder.finish(header->division, rate);
}

SequencedSong::SequencedSong(std::vector<SongEvent> events, Bytes sysexBytes, SampleRate rate,
                             Samples endSample, Seconds duration)
    : events_(std::move(events)), sysexBytes_(std::move(sysexBytes)), rate_(rate), endSample_(endSample),
      duration_(duration), checkpoints_(events_) {}

ByteView SequencedSong::sysexBody(const SongEvent& event) const {
    // Each body follows its length, four bytes little-endian.
    const std::size_t at = event.sysexOffset;
    if (event.status != 0xF0 || at + 4 > sysexBytes_.size()) {
        return {};
    }
    const std::size_t length = std::size_t{sysexBytes_[at]} | std::size_t{sysexBytes_[at + 1]} << 8 |
                               std::size_t{sysexBytes_[at + 2]} << 16 |
                               std::size_t{sysexBytes_[at + 3]} << 24;
    if (length > sysexBytes_.size() - at - 4) {
        return {};
    }
    return ByteView(sysexBytes_).subspan(at + 4, length);
}

std::size_t SequencedSong::firstEventAtOrAfter(Samples at) const {
    auto found = std::lower_bound(events_.begin(), events_.end(), at,
                                  [](const SongEvent& event, Samples t) { return event.at < t; });
    return static_cast<std::size_t>(found - events_.begin());
}

Expected<Seconds, MIDIFilePlayerError> songDuration(ByteView smf) {
    auto header = readPlayableSMFHeader(smf);
    if (!header) {
        return header.error();
    }
    Ticks endTick;
    for (const SMFTrackChunk& track : SMFTrackEventWalker::trackChunks(smf, header->trackCount)) {
        SMFTrackEventWalker::walk(smf, track, SMFMalformedEventPolicy::stop,
                                  [&](const SMFTimedTrackEvent& e) {
                                      endTick = std::max(endTick, Ticks{e.tick});
                                      return SMFTrackWalkDecision::proceed;
                                  });
    }
    return TempoMap(header->division, tempoChangesOf(smf)).secondsAt(endTick);
}

Expected<Seconds, MIDIFilePlayerError> songDuration(ByteView smf, const MIDIFileInfo& analysis) {
    auto header = readPlayableSMFHeader(smf);
    if (!header) {
        return header.error();
    }
    std::vector<TempoChange> changes;
    changes.reserve(analysis.tempoChanges.size());
    for (const auto& [tick, microsecondsPerQuarter] : analysis.tempoChanges) {
        changes.push_back({Ticks{tick}, microsecondsPerQuarter});
    }
    return TempoMap(header->division, std::move(changes)).secondsAt(Ticks{analysis.lastTick});
}

} // namespace parvel
