#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayerError.h"
#include "sequence/SongTime.h"

#include <cstdint>
#include <vector>

namespace parvel {

enum class SongEventKind : std::uint8_t {
    channel, // a channel voice or mode message; data bytes already masked to 7 bits
    systemExclusive,
    systemReset, // a General MIDI, GS or XG "system on" or reset message
};

// One message for the synthesizer at its frame.
struct SongEvent {
    Samples at;
    SongEventKind kind = SongEventKind::channel;
    std::uint8_t status = 0; // 0x80-0xEF for channel messages, 0xF0 otherwise
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    // System-exclusive body without the 0xF0 and the closing 0xF7, in SequencedSong::sysexBytes.
    std::uint32_t sysexOffset = 0;
    std::uint32_t sysexLength = 0;

    std::uint8_t channel() const { return status & 0x0Fu; }
    std::uint8_t type() const { return status & 0xF0u; }
};

// A Standard MIDI File turned into one time-ordered list of messages at frames of one sample rate.
// Events at the same tick keep track order, then file order. Meta events only shape the timing.
class SequencedSong {
public:
    SequencedSong() = default;
    // `events` in time order; their system-exclusive ranges lie in `sysexBytes`.
    SequencedSong(std::vector<SongEvent> events, Bytes sysexBytes, SampleRate rate, Samples endSample,
                  Seconds duration);

    // Never trusts the data: reads every track with the walker's `stop` policy; refuses only what is not
    // a Standard MIDI File of format 0 or 1.
    static Expected<SequencedSong, MIDIFilePlayerError> make(ByteView smf, SampleRate rate);

    const std::vector<SongEvent>& events() const { return events_; }
    ByteView sysexBody(const SongEvent& event) const;
    SampleRate sampleRate() const { return rate_; }
    // The frame and time of the last event the walker delivers in any track, end of track included.
    Samples endSample() const { return endSample_; }
    Seconds duration() const { return duration_; }
    // Index of the first event at or after `at` (events().size() when none).
    std::size_t firstEventAtOrAfter(Samples at) const;

private:
    std::vector<SongEvent> events_;
    Bytes sysexBytes_;
    SampleRate rate_;
    Samples endSample_;
    Seconds duration_;
};

// Longest accepted system-exclusive body; longer ones are dropped.
inline constexpr std::size_t maxSysexBodyLength = 65536;

// The song length `SequencedSong` would give, without building the song.
Expected<Seconds, MIDIFilePlayerError> songDuration(ByteView smf);

} // namespace parvel
