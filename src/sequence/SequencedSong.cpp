/*
 * Turns the bytes of a Standard MIDI File into synthesizer messages ordered by frame, and works
 * out song lengths. SongBuilder goes over the tracks twice: prepare counts events and collects
 * tempo changes, then readTrack converts one track at a time, and finish merges the tracks and
 * hands the result to the SequencedSong constructor. That order is fixed, because no frame can be
 * computed before the tempo map exists. System-exclusive bodies travel in a separate byte store,
 * and the constructor ties them back to their events by index so that sysexBody can find them.
 */
#include "sequence/SequencedSong.h"

#include "midi/SMFMetaEvent.h"
#include "midi/SMFTrackEventWalker.h"
#include "sequence/PlayableSMFHeader.h"
#include "sequence/TempoMap.h"

#include <algorithm>
#include <optional>

namespace parvel {

namespace {

// Universal "GM System On" (09 01), "GM System Off" (09 02) and "GM2 System On" (09 03), the GS reset
// and the XG "System On"; bodies without F0 and F7.
bool isSystemReset(ByteView body) {
    // The device ID in body[1] is not compared, so 7E 7F 09 01 and 7E 10 09 01 both count as
    // resets, while 7E 7F 09 04 does not.
    if (body.size() == 4 && body[0] == 0x7E && body[2] == 0x09 && body[3] >= 0x01 && body[3] <= 0x03) {
        return true;
    }
    // Index 1, the device ID, is skipped in the comparison. The last byte is the checksum of the
    // address and data: 0x40 + 0x00 + 0x7F + 0x00 = 0xBF, its low 7 bits are 0x3F, and 0x80 - 0x3F
    // = 0x41.
    static constexpr std::uint8_t gsReset[] = {0x41, 0x00, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    if (body.size() == 9 && body[0] == gsReset[0] &&
        std::equal(body.begin() + 2, body.end(), std::begin(gsReset) + 2)) {
        return true;
    }
    static constexpr std::uint8_t xgOn[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
    // The low four bits of the second byte are the device number, so 0x10 to 0x1F all match.
    return body.size() == 7 && body[0] == xgOn[0] && (body[1] & 0xF0u) == 0x10 &&
           std::equal(body.begin() + 2, body.end(), std::begin(xgOn) + 2);
}

// Tells a complete message from one continued in a later packet. An empty payload counts as
// unfinished, so a true result also guarantees that there is a last byte to cut off.
bool endsWithEox(ByteView payload) {
    return !payload.empty() && payload.back() == 0xF7;
}

// The tempo changes are gathered first, while the events are counted, so that every event gets its frame
// as it is read; the tracks are then merged in time order. A large song needs one list, not two.
class SongBuilder {
public:
    explicit SongBuilder(ByteView smf) : smf_(smf) {}

    // Room for every event of these tracks, counted first so that the list is never regrown, and the
    // tempo changes of all of them.
    void prepare(const std::vector<SMFTrackChunk>& tracks, std::uint16_t division, SampleRate rate) {
        // An upper bound: meta events are counted too, and readTrack adds at most one song event
        // for each event walked.
        std::size_t count = 0;
        std::vector<TempoChange> tempoChanges;
        for (const SMFTrackChunk& track : tracks) {
            SMFTrackEventWalker::walk(smf_, track, SMFMalformedEventPolicy::stop,
                                      [&](const SMFTimedTrackEvent& e) {
                                          ++count;
                                          if (e.status == 0xFF) {
                                              if (const auto tempo = setTempoOf(smf_, e)) {
                                                  tempoChanges.push_back({Ticks{e.tick}, *tempo});
                                              }
                                          }
                                          return SMFTrackWalkDecision::proceed;
                                      });
        }
        events_.reserve(count);
        // frameAt dereferences map_, which is empty until here, so prepare must run before
        // readTrack and finish.
        map_.emplace(division, std::move(tempoChanges));
        rate_ = rate;
    }

    // Appends one track's messages as a new run at the end of events_ and sysex_. Tracks must be
    // read in file order, since the merge settles equal frames by the order of the runs.
    void readTrack(const SMFTrackChunk& track) {
        // A track that adds nothing leaves two equal starts, which the merge treats as an empty
        // run.
        runStarts_.push_back(events_.size());
        sysexRunStarts_.push_back(sysex_.size());
        // Local to the track, so a message still unfinished at the track's end is dropped and
        // cannot continue in the next track.
        Bytes pending; // a system-exclusive message continued in 0xF7 packets
        bool pendingActive = false;
        SMFTrackEventWalker::walk(
            smf_, track, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& e) {
                const Ticks tick{e.tick};
                // Done before the kinds are told apart: meta events add no song event but still
                // extend the song.
                endTick_ = std::max(endTick_, tick);
                const ByteView payload = smf_.subspan(static_cast<std::size_t>(e.dataStart),
                                                      static_cast<std::size_t>(e.dataEnd - e.dataStart));
                if (e.status < 0xF0) {
                    // Program change and channel pressure carry a single data byte; their second
                    // one is stored as 0.
                    events_.push_back(SongEvent::channelMessage(
                        frameAt(tick), e.status, payload[0] & 0x7Fu,
                        payload.size() > 1 ? static_cast<std::uint8_t>(payload[1] & 0x7Fu) : 0));
                } else if (e.status == 0xF0) {
                    // A new 0xF0 event replaces whatever was pending, so an unfinished message
                    // followed by another 0xF0 is lost.
                    pendingActive = !endsWithEox(payload);
                    if (pendingActive) {
                        pending.assign(payload.begin(), payload.end());
                    } else {
                        addSysex(tick, payload.first(payload.size() - 1));
                    }
                } else if (e.status == 0xF7) {
                    if (pendingActive) {
                        // The joined message takes the tick of the packet that closes it. An 0xF0
                        // payload 43 10 at tick 0 and an 0xF7 payload 4C 00 F7 at tick 10 give the
                        // body 43 10 4C 00 at tick 10.
                        pending.insert(pending.end(), payload.begin(), payload.end());
                        if (endsWithEox(payload) || pending.size() > maxSysexBodyLength) {
                            pendingActive = false;
                            addSysex(tick, ByteView(pending).first(pending.size() - 1));
                        }
                    } else if (payload.size() >= 2 && payload.front() == 0xF0 && endsWithEox(payload)) {
                        // An escaped complete message.
                        addSysex(tick, payload.subspan(1, payload.size() - 2));
                    }
                }
                return SMFTrackWalkDecision::proceed;
            });
    }

    // Moves the lists out of the builder, so it can be called once, after the last readTrack.
    SequencedSong finish() {
        mergeRuns(events_, runStarts_);
        // Merged the same way, the bodies come in the order of their events.
        mergeRuns(sysex_, sysexRunStarts_);
        std::vector<std::uint32_t> offsets;
        offsets.reserve(sysex_.size());
        for (const PlacedSysex& placed : sysex_) {
            offsets.push_back(placed.offset);
        }
        return SequencedSong(std::move(events_), std::move(sysexBytes_), offsets, rate_,
                             map_->samplesAt(endTick_, rate_), map_->secondsAt(endTick_));
    }

private:
    // A system message's frame, kept as the merge key, and the position of its length field in
    // sysexBytes_.
    struct PlacedSysex {
        Samples at;
        std::uint32_t offset = 0;
    };

    Samples frameAt(Ticks tick) const { return map_->samplesAt(tick, rate_); }

    // The synthesizer only gets bodies of data bytes of a sane length.
    void addSysex(Ticks tick, ByteView body) {
        // The F7 has been cut off by the callers, so a status byte found here lies inside the
        // message and the whole message is dropped.
        if (body.empty() || body.size() > maxSysexBodyLength ||
            std::any_of(body.begin(), body.end(), [](std::uint8_t b) { return b >= 0x80; })) {
            return;
        }
        const SongEvent event = SongEvent::systemMessage(
            frameAt(tick), isSystemReset(body) ? SongEventKind::systemReset : SongEventKind::systemExclusive);
        // The frame is read back from the event, where it has been clamped to lastFrame. With the
        // same keys in both lists, sysex_ and the system events in events_ come out of their
        // merges in the same order. The offset is taken before the bytes are appended, so it
        // points at the length.
        sysex_.push_back({event.at(), static_cast<std::uint32_t>(sysexBytes_.size())});
        const auto length = static_cast<std::uint32_t>(body.size());
        // Lowest byte first: a body of 300 bytes (0x012C) is preceded by 2C 01 00 00.
        sysexBytes_.insert(sysexBytes_.end(),
                           {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                            static_cast<std::uint8_t>(length >> 16),
                            static_cast<std::uint8_t>(length >> 24)});
        sysexBytes_.insert(sysexBytes_.end(), body.begin(), body.end());
        events_.push_back(event);
    }

    // Each track is in time order: merging neighbouring tracks, pass after pass, orders the song in
    // log2(tracks) passes. std::merge takes from the earlier track first at equal frames, so events at
    // one frame keep track order, then file order.
    template <typename Item>
    static void mergeRuns(std::vector<Item>& items, const std::vector<std::size_t>& runStarts) {
        const auto byFrame = [](const Item& a, const Item& b) { return frameOf(a) < frameOf(b); };
        // One track, or tracks that never overlap, are in order already.
        if (std::is_sorted(items.begin(), items.end(), byFrame)) {
            return;
        }
        std::vector<std::size_t> runs = runStarts;
        // The closing bound makes run i span runs[i] to runs[i + 1], the last run included.
        runs.push_back(items.size());
        std::vector<Item> merged(items.size());
        // Two bounds mean one run is left. Five tracks shrink to three runs, then two, then one,
        // in three passes.
        while (runs.size() > 2) {
            std::vector<std::size_t> next;
            for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
                next.push_back(runs[i]);
                const auto begin = items.begin();
                const std::size_t middle = runs[i + 1];
                // With an odd number of runs the last one has no partner: the second range is
                // empty and std::merge just copies the run, which must reach `merged` because the
                // buffers are swapped afterwards.
                const std::size_t end = i + 2 < runs.size() ? runs[i + 2] : runs[i + 1];
                std::merge(
                    begin + static_cast<std::ptrdiff_t>(runs[i]), begin + static_cast<std::ptrdiff_t>(middle),
                    begin + static_cast<std::ptrdiff_t>(middle), begin + static_cast<std::ptrdiff_t>(end),
                    merged.begin() + static_cast<std::ptrdiff_t>(runs[i]), byFrame);
            }
            next.push_back(items.size());
            items.swap(merged);
            runs.swap(next);
        }
    }
    static Samples frameOf(const SongEvent& event) { return event.at(); }
    static Samples frameOf(const PlacedSysex& placed) { return placed.at; }

    ByteView smf_;
    std::optional<TempoMap> map_;
    SampleRate rate_;
    std::vector<SongEvent> events_;
    std::vector<std::size_t> runStarts_; // where each track's events begin
    std::vector<PlacedSysex> sysex_;     // one for each system event, in the same order
    std::vector<std::size_t> sysexRunStarts_;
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
    // The same track list serves both passes, so the events counted are the events read.
    const auto tracks = SMFTrackEventWalker::trackChunks(smf, header->trackCount);
    builder.prepare(tracks, header->division, rate);
    for (const SMFTrackChunk& track : tracks) {
        builder.readTrack(track);
    }
    return builder.finish();
}

// Pairs the n-th system event with the n-th offset. For the kinds channel, reset, channel,
// exclusive and the offsets 0 and 10, sysex_ becomes {1, 0}, {3, 10}. It ends up sorted by event
// index, which the binary search in sysexBody needs. checkpoints_ is built from the member
// events_, which is declared earlier and so already filled.
SequencedSong::SequencedSong(std::vector<SongEvent> events, Bytes sysexBytes,
                             const std::vector<std::uint32_t>& sysexOffsets, SampleRate rate,
                             Samples endSample, Seconds duration)
    : events_(std::move(events)), sysexBytes_(std::move(sysexBytes)), rate_(rate), endSample_(endSample),
      duration_(duration), checkpoints_(events_) {
    std::size_t next = 0;
    for (std::size_t index = 0; index < events_.size() && next < sysexOffsets.size(); ++index) {
        if (events_[index].kind() != SongEventKind::channel) {
            sysex_.push_back({index, sysexOffsets[next]});
            ++next;
        }
    }
}

// The result is a view into sysexBytes_, valid only as long as this song keeps that storage.
ByteView SequencedSong::sysexBody(std::size_t eventIndex) const {
    const auto found = std::lower_bound(
        sysex_.begin(), sysex_.end(), eventIndex,
        [](const SysexPlacement& placed, std::size_t index) { return placed.event < index; });
    if (found == sysex_.end() || found->event != eventIndex) {
        return {};
    }
    // Each body follows its length, four bytes little-endian.
    const std::size_t at = found->offset;
    if (at + 4 > sysexBytes_.size()) {
        return {};
    }
    const std::size_t length = std::size_t{sysexBytes_[at]} | std::size_t{sysexBytes_[at + 1]} << 8 |
                               std::size_t{sysexBytes_[at + 2]} << 16 |
                               std::size_t{sysexBytes_[at + 3]} << 24;
    // The check above guarantees at + 4 <= size, so this subtraction cannot wrap around.
    if (length > sysexBytes_.size() - at - 4) {
        return {};
    }
    return ByteView(sysexBytes_).subspan(at + 4, length);
}

// A binary search that relies on events_ being in time order. With events at frames 0, 100, 100
// and 250, frame 100 gives index 1 and frame 251 gives 4.
std::size_t SequencedSong::firstEventAtOrAfter(Samples at) const {
    auto found = std::lower_bound(events_.begin(), events_.end(), at,
                                  [](const SongEvent& event, Samples t) { return event.at() < t; });
    return static_cast<std::size_t>(found - events_.begin());
}

// Walks the tracks once for the last tick and again, in tempoChangesOf, for the tempo changes; no
// event list is built.
Expected<Seconds, MIDIFilePlayerError> songDuration(ByteView smf) {
    auto header = readPlayableSMFHeader(smf);
    if (!header) {
        return header.error();
    }
    // Starts at tick 0, so a file whose tracks deliver no events lasts 0 seconds.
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

// Takes just the division from `smf`; the tempo changes and the last tick come from `analysis`.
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
