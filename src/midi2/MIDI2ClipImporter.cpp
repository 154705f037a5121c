#include "midi2/MIDI2ClipImporter.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"
#include "midi/SMFWriter.h"
#include "midi2/MIDI2ClipSignature.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace parvel {
namespace {

// Packet sizes of the UMP format, reserved message types included.
constexpr std::array<std::uint8_t, 16> kWordCounts{1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};

constexpr std::uint32_t kStartOfClip = 0xF0200000u;
constexpr std::uint32_t kEndOfClip = 0xF0210000u;
constexpr std::uint32_t kLargestDelta = 0x0FFFFFFFu;

// A MIDI 1.0 channel message or a conductor meta event, held inline so that collecting events allocates
// nothing per event.
template <std::size_t Capacity> struct ShortBytes {
    std::array<std::uint8_t, Capacity> bytes{};
    std::uint8_t size = 0;

    ByteView view() const { return {bytes.data(), size}; }
    Bytes owned() const { return Bytes(bytes.begin(), bytes.begin() + size); }
};

using ChannelMessage = ShortBytes<3>;
using MetaMessage = ShortBytes<7>;

struct TrackKey {
    std::uint8_t group = 0;
    std::uint8_t channel = 0;

    // Keys in (group, channel) order are the indexes 0–255.
    int index() const { return group * 16 + channel; }
    static TrackKey fromIndex(int index) {
        return {static_cast<std::uint8_t>(index >> 4), static_cast<std::uint8_t>(index & 0x0F)};
    }
};

// A channel event's order (its packet's index in the clip) is its position in its track's list, which is
// filled in clip order.
struct TimedEvent {
    std::uint32_t tick = 0;
    ChannelMessage message;
};

struct TimedMetaEvent {
    std::uint32_t tick = 0;
    std::int64_t order = 0;
    MetaMessage message;
};

ChannelMessage channelMessage(std::uint8_t status, std::uint8_t data1) {
    return {{status, data1, 0}, 2};
}

ChannelMessage channelMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return {{status, data1, data2}, 3};
}

bool hasOneDataByte(std::uint8_t status) {
    return status >= 0xC0 && status < 0xE0;
}

// Framing has already checked that four bytes are there.
std::uint32_t wordAt(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           bytes[3];
}

using KeyCounts = std::array<std::size_t, 256>;

// Signature, alignment, then framing; the number of packets when all three hold. Also counts the channel
// voice packets of each (group, channel) when asked, so that the track lists can be sized once.
Expected<std::int64_t, MIDI2ClipImportError> framePackets(ByteView data,
                                                          KeyCounts* channelVoiceCounts = nullptr) {
    if (!MIDI2ClipImporter::isMIDI2Clip(data)) {
        return MIDI2ClipImportError::invalidSignature();
    }
    if ((data.size() - 8) % 4 != 0) {
        return MIDI2ClipImportError::unalignedPayload();
    }
    const std::uint8_t* payload = data.data() + 8;
    const std::size_t words = (data.size() - 8) / 4;
    std::int64_t packets = 0;
    std::size_t index = 0;
    while (index < words) {
        const std::uint8_t* word = payload + index * 4;
        const std::uint8_t type = word[0] >> 4;
        const std::size_t count = kWordCounts[type];
        if (index + count > words) {
            return MIDI2ClipImportError::truncatedPacket(type, static_cast<int>(count),
                                                         static_cast<int>(words - index));
        }
        if (channelVoiceCounts != nullptr && (type == 0x2 || type == 0x4)) {
            ++(*channelVoiceCounts)[static_cast<std::size_t>((word[0] & 0x0F) << 4 | (word[1] & 0x0F))];
        }
        index += count;
        ++packets;
    }
    return packets;
}

// Calls visit(const UMPPacket&) for every packet of data that framePackets accepted, in file order, until
// visit answers false.
template <typename Visit> void forEachPacket(ByteView data, Visit&& visit) {
    const std::uint8_t* bytes = data.data();
    const std::size_t size = data.size();
    std::size_t offset = 8;
    UMPPacket packet;
    while (offset + 3 < size) {
        packet.storage[0] = wordAt(bytes + offset);
        packet.wordCount = kWordCounts[packet.storage[0] >> 28];
        if (offset + std::size_t{4} * packet.wordCount > size) {
            return;
        }
        for (std::uint8_t i = 1; i < 4; ++i) {
            packet.storage[i] = i < packet.wordCount ? wordAt(bytes + offset + std::size_t{4} * i) : 0;
        }
        offset += std::size_t{4} * packet.wordCount;
        if (!visit(static_cast<const UMPPacket&>(packet))) {
            return;
        }
    }
}

std::optional<ChannelMessage> midi1Message(const UMPPacket& packet) {
    const std::uint8_t status = packet.status();
    if (status < 0x80 || (status & 0xF0) == 0xF0) {
        return std::nullopt;
    }
    const std::uint8_t data1 = packet.byte3() & 0x7F;
    if (hasOneDataByte(status)) {
        return channelMessage(status, data1);
    }
    return channelMessage(status, data1, packet.byte4() & 0x7F);
}

// The MIDI 1.0 form of a MIDI 2.0 channel voice message, taking the top bits of each wider value; absent
// for the per-note and registered/assignable controller messages, which have no MIDI 1.0 counterpart here.
std::optional<ChannelMessage> downConverted(const UMPPacket& packet) {
    const std::uint8_t status = packet.status();
    const std::uint8_t note = packet.byte3() & 0x7F;
    const std::uint32_t value = packet.storage[1];
    const auto top7 = static_cast<std::uint8_t>(value >> 25);
    switch (status >> 4) {
    case 0x8:
    case 0xA:
    case 0xB:
        return channelMessage(status, note, top7);
    case 0x9:
        // A MIDI 1.0 note on with velocity 0 would be a note off.
        return channelMessage(status, note, top7 == 0 ? 1 : top7);
    case 0xC:
        return channelMessage(status, static_cast<std::uint8_t>((value >> 24) & 0x7F));
    case 0xD:
        return channelMessage(status, top7);
    case 0xE: {
        const auto bend = static_cast<std::uint32_t>(std::uint64_t{value} * 16383u / 0xFFFFFFFFu);
        return channelMessage(status, static_cast<std::uint8_t>(bend & 0x7F),
                              static_cast<std::uint8_t>(bend >> 7));
    }
    default:
        return std::nullopt;
    }
}

MetaMessage tempoMeta(std::uint32_t microsecondsPerQuarterNote) {
    const std::uint32_t value = std::clamp<std::uint32_t>(microsecondsPerQuarterNote, 1, 0xFFFFFF);
    return {{smfMetaStatus, SMFMetaType::setTempo, 0x03, static_cast<std::uint8_t>(value >> 16),
             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)},
            6};
}

MetaMessage timeSignatureMeta(std::uint8_t numerator, std::uint8_t denominatorExponent,
                              std::uint8_t thirtySecondNotesPerQuarter) {
    // 24 MIDI clocks per metronome click.
    return {{smfMetaStatus, SMFMetaType::timeSignature, 0x04, numerator, denominatorExponent, 0x18,
             thirtySecondNotesPerQuarter},
            7};
}

bool isGroupWideCompleteFlex(const UMPPacket& packet, std::uint8_t flexStatus) {
    return packet.flexDataFormat() == 0 && packet.flexDataAddress() == 1 &&
           packet.flexDataStatusBank() == 0 && packet.wordCount == 4 && packet.flexDataStatus() == flexStatus;
}

std::optional<TimedMetaEvent> tempoEvent(const UMPPacket& packet, std::uint32_t tick, std::int64_t order) {
    if (!isGroupWideCompleteFlex(packet, 0)) {
        return std::nullopt;
    }
    // The flex tempo counts 10-nanosecond units per quarter note.
    const std::uint32_t tenNanoseconds = packet.storage[1];
    const std::uint32_t microseconds = tenNanoseconds >= 100 ? tenNanoseconds / 100 : 1;
    return TimedMetaEvent{tick, order, tempoMeta(microseconds)};
}

std::optional<TimedMetaEvent> timeSignatureEvent(const UMPPacket& packet, std::uint32_t tick,
                                                 std::int64_t order) {
    if (!isGroupWideCompleteFlex(packet, 1)) {
        return std::nullopt;
    }
    const std::uint32_t word1 = packet.storage[1];
    const auto numerator = static_cast<std::uint8_t>(word1 >> 24);
    const auto denominatorExponent = static_cast<std::uint8_t>(word1 >> 16);
    if (numerator == 0 || denominatorExponent > 7) {
        return std::nullopt;
    }
    return TimedMetaEvent{
        tick, order,
        timeSignatureMeta(numerator, denominatorExponent, static_cast<std::uint8_t>(word1 >> 8))};
}

int conductorMetaPriority(ByteView bytes) {
    if (bytes.size() >= 2 && bytes[0] == smfMetaStatus) {
        if (bytes[1] == SMFMetaType::setTempo) {
            return 0;
        }
        if (bytes[1] == SMFMetaType::timeSignature) {
            return 1;
        }
        return 5;
    }
    return 10;
}

std::string trackName(TrackKey key) {
    const std::string channel = "Ch " + std::to_string(key.channel + 1);
    return key.group == 0 ? channel : "Group " + std::to_string(key.group + 1) + " " + channel;
}

int varLenSize(std::uint32_t value) {
    int size = 1;
    while ((value >>= 7) != 0) {
        ++size;
    }
    return size;
}

// An SMF reader accepts at most four delta-time bytes, so a longer gap is bridged by empty text events.
constexpr std::uint8_t kBridgeEvent[] = {smfMetaStatus, SMFMetaType::text, 0x00};

void appendDelta(std::uint32_t delta, Bytes& out) {
    while (delta > kLargestDelta) {
        SMFByteCodec::appendVarLen(kLargestDelta, out);
        out.insert(out.end(), std::begin(kBridgeEvent), std::end(kBridgeEvent));
        delta -= kLargestDelta;
    }
    SMFByteCodec::appendVarLen(delta, out);
}

std::int64_t deltaSize(std::uint32_t delta) {
    std::int64_t size = 0;
    while (delta > kLargestDelta) {
        size += 4 + static_cast<std::int64_t>(sizeof kBridgeEvent);
        delta -= kLargestDelta;
    }
    return size + varLenSize(delta);
}

template <typename Event> std::int64_t eventsSize(const std::vector<Event>& events) {
    std::int64_t size = 0;
    std::uint32_t previous = 0;
    for (const auto& event : events) {
        size += deltaSize(event.tick >= previous ? event.tick - previous : 0) + event.message.size;
        previous = event.tick;
    }
    return size;
}

constexpr std::uint8_t kEndOfTrack[] = {0x00, smfMetaStatus, SMFMetaType::endOfTrack, 0x00};

template <typename Event> void appendEvents(const std::vector<Event>& events, Bytes& out) {
    std::uint32_t previous = 0;
    for (const auto& event : events) {
        appendDelta(event.tick >= previous ? event.tick - previous : 0, out);
        for (std::uint8_t i = 0; i < event.message.size; ++i) {
            out.push_back(event.message.bytes[i]);
        }
        previous = event.tick;
    }
    out.insert(out.end(), std::begin(kEndOfTrack), std::end(kEndOfTrack));
}

// "MTrk", the body's length, the body written by writeBody.
template <typename WriteBody> void appendTrack(Bytes& out, WriteBody&& writeBody) {
    const std::size_t bodyStart = SMFWriter::beginTrackChunk(out);
    writeBody(out);
    SMFWriter::finishTrackChunk(out, bodyStart);
}

void sortConductorEvents(std::vector<TimedMetaEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const TimedMetaEvent& a, const TimedMetaEvent& b) {
        if (a.tick != b.tick) {
            return a.tick < b.tick;
        }
        const int pa = conductorMetaPriority(a.message.view());
        const int pb = conductorMetaPriority(b.message.view());
        if (pa != pb) {
            return pa < pb;
        }
        return a.order < b.order;
    });
}

bool byTick(const TimedEvent& a, const TimedEvent& b) {
    return a.tick < b.tick;
}

// Stable by tick, which keeps clip order at equal ticks. Events arrive in clip order; only a re-basing Start
// of Clip or an End of Clip puts them out of tick order.
void sortChannelEvents(std::vector<TimedEvent>& events) {
    if (!std::is_sorted(events.begin(), events.end(), byTick)) {
        std::stable_sort(events.begin(), events.end(), byTick);
    }
}

// The bodies below take their events sorted.
void buildConductorTrack(const std::vector<TimedMetaEvent>& events, Bytes& out) {
    appendEvents(events, out);
}

void buildChannelTrack(const std::string& name, const std::vector<TimedEvent>& events, Bytes& out) {
    out.insert(out.end(), {0x00, smfMetaStatus, SMFMetaType::trackName});
    SMFByteCodec::appendVarLen(static_cast<std::uint32_t>(name.size()), out);
    out.insert(out.end(), name.begin(), name.end());
    appendEvents(events, out);
}

using TrackEvents = std::array<std::vector<TimedEvent>, 256>;

Bytes buildSMF(TrackEvents& trackEvents, const std::vector<TrackKey>& sortedKeys,
               std::vector<TimedMetaEvent>& conductorEvents, std::uint16_t ticksPerQuarterNote) {
    sortConductorEvents(conductorEvents);
    std::int64_t capacity = 14 + 8 + eventsSize(conductorEvents) + 4;
    for (const TrackKey key : sortedKeys) {
        auto& events = trackEvents[static_cast<std::size_t>(key.index())];
        sortChannelEvents(events);
        capacity += 8 + 4 + static_cast<std::int64_t>(trackName(key).size()) + eventsSize(events) + 4;
    }
    Bytes out;
    out.reserve(static_cast<std::size_t>(capacity));
    SMFHeader{1, static_cast<std::uint16_t>(sortedKeys.size() + 1), ticksPerQuarterNote}.append(out);
    appendTrack(out, [&](Bytes& body) { buildConductorTrack(conductorEvents, body); });
    for (const TrackKey key : sortedKeys) {
        appendTrack(out, [&](Bytes& body) {
            buildChannelTrack(trackName(key), trackEvents[static_cast<std::size_t>(key.index())], body);
        });
    }
    return out;
}

// An SMF division with bit 15 set means SMPTE timing, so a clip finer than 32767 ticks per quarter note is
// written at half its resolution.
void halveTiming(TrackEvents& trackEvents, std::vector<TimedMetaEvent>& conductorEvents,
                 std::uint16_t& ticksPerQuarterNote) {
    for (auto& events : trackEvents) {
        for (auto& event : events) {
            event.tick /= 2;
        }
    }
    for (auto& event : conductorEvents) {
        event.tick /= 2;
    }
    ticksPerQuarterNote /= 2;
}

// One import: the clip's clock, its body's start, and the events collected so far. Packets arrive in
// clip order, each handed to the method for its message type.
class ClipImport {
public:
    explicit ClipImport(const KeyCounts& channelVoiceCounts) {
        for (std::size_t key = 0; key < trackEvents_.size(); ++key) {
            trackEvents_[key].reserve(channelVoiceCounts[key]);
        }
    }

    // False once the clock has overflowed: the import stops there.
    bool read(const UMPPacket& packet) {
        switch (packet.messageType()) {
        case 0x0:
            if (!readUtility(packet)) {
                overflowed_ = true;
                return false;
            }
            break;
        case 0x2:
            readMIDI1ChannelVoice(packet);
            break;
        case 0x4:
            readMIDI2ChannelVoice(packet);
            break;
        case 0xD:
            readFlexData(packet);
            break;
        case 0xF:
            readStream(packet);
            break;
        default:
            ++summary_.unsupportedPackets;
            break;
        }
        ++order_;
        return true;
    }

    Expected<MIDI2ClipImportResult, MIDI2ClipImportError> finish(std::int64_t totalPackets) && {
        if (overflowed_) {
            return MIDI2ClipImportError::tickOverflow();
        }
        std::vector<TrackKey> sortedKeys;
        for (int index = 0; index < static_cast<int>(trackEvents_.size()); ++index) {
            if (!trackEvents_[static_cast<std::size_t>(index)].empty()) {
                sortedKeys.push_back(TrackKey::fromIndex(index));
            }
        }
        if (sortedKeys.empty()) {
            return MIDI2ClipImportError::noPlayableEvents();
        }
        if (!hasTempo_) {
            conductorEvents_.push_back({0, -2, tempoMeta(500000)});
        }
        if (!hasTimeSignature_) {
            conductorEvents_.push_back({0, -1, timeSignatureMeta(4, 2, 8)});
        }
        if (ticksPerQuarterNote_ > 0x7FFF) {
            halveTiming(trackEvents_, conductorEvents_, ticksPerQuarterNote_);
        }

        summary_.totalPackets = totalPackets;
        summary_.ticksPerQuarterNote = ticksPerQuarterNote_;
        summary_.trackCount = static_cast<std::int64_t>(sortedKeys.size());
        for (const TrackKey key : sortedKeys) {
            if (summary_.groups.empty() || summary_.groups.back() != key.group) {
                summary_.groups.push_back(key.group);
            }
            summary_.channelsByGroup[key.group].push_back(key.channel);
        }

        MIDI2ClipImportResult result;
        result.smfData = buildSMF(trackEvents_, sortedKeys, conductorEvents_, ticksPerQuarterNote_);
        result.summary = std::move(summary_);
        return result;
    }

private:
    // False when a delta clockstamp overflows the clock.
    bool readUtility(const UMPPacket& packet) {
        if (packet.utilityStatus() == 4) {
            ++summary_.deltaClockstampPackets;
            const std::uint32_t next = currentTick_ + packet.utilityData20();
            if (next < currentTick_) {
                return false;
            }
            currentTick_ = next;
        } else if (packet.utilityStatus() == 3) {
            if (packet.utilityData16() != 0) {
                ticksPerQuarterNote_ = packet.utilityData16();
            }
        } else {
            ++summary_.unsupportedPackets;
        }
        return true;
    }

    void readMIDI1ChannelVoice(const UMPPacket& packet) {
        ++summary_.midi1ChannelVoicePackets;
        if (const auto message = midi1Message(packet)) {
            addChannelEvent(packet, *message);
        } else {
            ++summary_.unsupportedPackets;
        }
    }

    void readMIDI2ChannelVoice(const UMPPacket& packet) {
        ++summary_.midi2ChannelVoicePackets;
        if (const auto message = downConverted(packet)) {
            ++summary_.midi2ChannelVoiceDownConverted;
            addChannelEvent(packet, *message);
        } else {
            ++summary_.unsupportedPackets;
        }
    }

    void readFlexData(const UMPPacket& packet) {
        if (auto tempo = tempoEvent(packet, sequenceTick(), order_)) {
            conductorEvents_.push_back(*tempo);
            hasTempo_ = true;
            ++summary_.flexTempoPackets;
            ++summary_.importedPackets;
        } else if (auto timeSignature = timeSignatureEvent(packet, sequenceTick(), order_)) {
            conductorEvents_.push_back(*timeSignature);
            hasTimeSignature_ = true;
            ++summary_.flexTimeSignaturePackets;
            ++summary_.importedPackets;
        } else {
            ++summary_.unsupportedPackets;
        }
    }

    void readStream(const UMPPacket& packet) {
        const bool zeroTail = packet.storage[1] == 0 && packet.storage[2] == 0 && packet.storage[3] == 0;
        if (zeroTail && packet.word0() == kStartOfClip) {
            clipStarted_ = true;
            clipStartTick_ = currentTick_;
        } else if (zeroTail && packet.word0() == kEndOfClip) {
            clipStarted_ = false;
        } else {
            ++summary_.unsupportedPackets;
        }
    }

    // Events carry their time relative to the latest Start of Clip; outside a clip body they sit at 0.
    std::uint32_t sequenceTick() const { return clipStarted_ ? currentTick_ - clipStartTick_ : 0u; }

    void addChannelEvent(const UMPPacket& packet, const ChannelMessage& message) {
        const TrackKey key{packet.group(), packet.channel()};
        trackEvents_[static_cast<std::size_t>(key.index())].push_back({sequenceTick(), message});
        ++summary_.importedPackets;
    }

    MIDI2ClipImportSummary summary_;
    TrackEvents trackEvents_;
    std::vector<TimedMetaEvent> conductorEvents_;
    std::uint32_t currentTick_ = 0;
    std::uint32_t clipStartTick_ = 0;
    std::uint16_t ticksPerQuarterNote_ = 480;
    std::int64_t order_ = 0;
    bool clipStarted_ = false;
    bool hasTempo_ = false;
    bool hasTimeSignature_ = false;
    bool overflowed_ = false;
};

} // namespace

std::string MIDI2ClipImportSummary::debugDescription() const {
    std::string text =
        "packets " + std::to_string(totalPackets) + "; imported " + std::to_string(importedPackets) +
        "; MIDI1 UMP " + std::to_string(midi1ChannelVoicePackets) + "; MIDI2 down-converted " +
        std::to_string(midi2ChannelVoiceDownConverted) + "/" + std::to_string(midi2ChannelVoicePackets) +
        "; flex tempo " + std::to_string(flexTempoPackets) + "; flex time " +
        std::to_string(flexTimeSignaturePackets) + "; unsupported " + std::to_string(unsupportedPackets) +
        "; tracks " + std::to_string(trackCount) + "; tpq " + std::to_string(ticksPerQuarterNote) +
        "; groups ";
    bool firstGroup = true;
    for (const std::uint8_t group : groups) {
        if (!firstGroup) {
            text += ' ';
        }
        firstGroup = false;
        text += 'G';
        text += std::to_string(group + 1);
        text += '[';
        const auto channels = channelsByGroup.find(group);
        if (channels != channelsByGroup.end()) {
            bool firstChannel = true;
            for (const std::uint8_t channel : channels->second) {
                if (!firstChannel) {
                    text += ',';
                }
                firstChannel = false;
                text += std::to_string(channel + 1);
            }
        }
        text += "]";
    }
    return text;
}

namespace MIDI2ClipImporter {

ByteView signature() {
    return {midi2ClipSignature.data(), midi2ClipSignature.size()};
}

bool isMIDI2Clip(ByteView data) {
    return data.size() >= midi2ClipSignature.size() &&
           std::memcmp(data.data(), midi2ClipSignature.data(), midi2ClipSignature.size()) == 0;
}

int wordCount(std::uint8_t messageType) {
    return kWordCounts[messageType & 0x0F];
}

Expected<std::vector<UMPPacket>, MIDI2ClipImportError> parsePackets(ByteView data) {
    const auto framed = framePackets(data);
    if (!framed) {
        return framed.error();
    }
    std::vector<UMPPacket> packets;
    packets.reserve(static_cast<std::size_t>(framed.value()));
    forEachPacket(data, [&](const UMPPacket& packet) {
        packets.push_back(packet);
        return true;
    });
    return packets;
}

std::optional<Bytes> midi1ByteStream(const UMPPacket& packet) {
    const auto message = midi1Message(packet);
    if (!message) {
        return std::nullopt;
    }
    return message->owned();
}

Expected<Bytes, MIDI2ClipImportError> downConvertedMIDI1Bytes(const UMPPacket& packet) {
    const auto message = downConverted(packet);
    if (!message) {
        return MIDI2ClipImportError::unsupportedMIDI2ChannelVoiceStatus(packet.status());
    }
    return message->owned();
}

Bytes tempoMetaEvent(std::uint32_t microsecondsPerQuarterNote) {
    return tempoMeta(microsecondsPerQuarterNote).owned();
}

Bytes timeSignatureMetaEvent(std::uint8_t numerator, std::uint8_t denominatorExponent,
                             std::uint8_t thirtySecondNotesPerQuarter) {
    return timeSignatureMeta(numerator, denominatorExponent, thirtySecondNotesPerQuarter).owned();
}

Expected<MIDI2ClipImportResult, MIDI2ClipImportError> importPlayableSMF(ByteView data) {
    KeyCounts channelVoiceCounts{};
    const auto framed = framePackets(data, &channelVoiceCounts);
    if (!framed) {
        return framed.error();
    }
    ClipImport clipImport(channelVoiceCounts);
    forEachPacket(data, [&](const UMPPacket& packet) { return clipImport.read(packet); });
    return std::move(clipImport).finish(framed.value());
}

} // namespace MIDI2ClipImporter
} // namespace parvel
