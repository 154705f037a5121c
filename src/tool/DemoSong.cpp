/*
 * Composes a 17-bar piece in D minor and returns it as the bytes of a format 1 MIDI file. A
 * conductor track sets the name, meter, key and tempo, and four more hold melody, bass, strings
 * and drums, computed from the tables of notes and chords below. Bar 0 is an introduction by bass
 * and drums, the eight-bar pattern then runs twice with a changed ending, and bar 16 is the final
 * chord. Each part fills its own Track, and SMFWriter joins their bodies at the end.
 */
#include "tool/DemoSong.h"

#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"
#include "midi/SMFWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace parvel {
namespace {

constexpr std::uint32_t division = 480;
constexpr std::uint32_t eighth = division / 2;
// Four quarter notes, 1920 ticks, in agreement with the 4/4 time signature written by demoSong.
constexpr std::uint32_t bar = division * 4;

// Note-offs (order 0) come before everything else (order 1) at the same tick.
class Track {
public:
    void meta(std::uint32_t tick, std::uint8_t type, const Bytes& payload) {
        writer_.meta(tick, type, payload, 1);
    }
    void name(const std::string& text) { meta(0, SMFMetaType::trackName, Bytes(text.begin(), text.end())); }
    void channel(std::uint32_t tick, Bytes bytes) { writer_.add(tick, std::move(bytes), 1); }
    // `ch` must be 0-15 and `key` 0-127, because they go into the message bytes without a check.
    // `velocity` must be 1-127: at 0 the note-on would itself be a note-off.
    void note(int ch, std::uint32_t start, std::uint32_t length, int key, int velocity) {
        const auto c = static_cast<std::uint8_t>(ch);
        channel(start, {static_cast<std::uint8_t>(0x90 | c), static_cast<std::uint8_t>(key),
                        static_cast<std::uint8_t>(velocity)});
        // Note-offs as note-ons with velocity 0, so running status carries through.
        writer_.add(start + length, {static_cast<std::uint8_t>(0x90 | c), static_cast<std::uint8_t>(key), 0},
                    0);
    }
    void endAt(std::uint32_t tick) { writer_.endAt(tick); }
    Bytes body() const { return writer_.body(); }

private:
    SMFTrackWriter writer_{SMFTrackWriter::RunningStatus::on};
};

// A key number and a length in eighth notes. The lengths in a bar of the tables below add up to 8;
// more would run into the next bar, fewer would leave a gap.
struct Note {
    int key;
    int eighths;
};

// D minor: D4 62, E4 64, F4 65, G4 67, A4 69, Bb4 70, C5 72, C#5 73, D5 74, E5 76, F5 77, G5 79, A5 81.
const std::vector<std::vector<Note>> melodyBars{
    {{69, 2}, {65, 1}, {69, 1}, {74, 2}, {72, 1}, {69, 1}}, // Dm
    {{70, 3}, {69, 1}, {67, 2}, {65, 2}},                   // Bb
    {{69, 2}, {72, 2}, {77, 4}},                            // F
    {{76, 2}, {74, 1}, {72, 1}, {67, 4}},                   // C
    {{70, 2}, {74, 2}, {79, 2}, {77, 1}, {74, 1}},          // Gm
    {{77, 3}, {76, 1}, {74, 4}},                            // Dm
    {{73, 2}, {76, 2}, {81, 2}, {79, 1}, {76, 1}},          // A
    {{73, 4}, {69, 4}},                                     // A
};
// These replace the two A major bars at the end of the second pass: the seventh stays on A major,
// the eighth resolves to a D held for the whole bar.
const std::vector<Note> closingBar7{{76, 2}, {73, 2}, {69, 2}, {64, 1}, {73, 1}};
const std::vector<Note> closingBar8{{74, 8}};

// Chord roots (bass octave) and the three chord tones of each bar.
const std::array<int, 8> roots{38, 34, 41, 36, 43, 38, 45, 45};
// The same index means the same bar in melodyBars, roots and chords, so the three tables must
// change together. All tones lie between 57 and 69, with some chords inverted: F is C-F-A, 60 65
// 69.
const std::array<std::array<int, 3>, 8> chords{{{62, 65, 69},
                                                {58, 62, 65},
                                                {60, 65, 69},
                                                {60, 64, 67},
                                                {58, 62, 67},
                                                {57, 62, 65},
                                                {57, 61, 64},
                                                {57, 61, 64}}};

} // namespace

Bytes demoSong() {
    constexpr int bars = 16;
    // 17 * 1920 = 32640 ticks. The five tracks all end here, and the last bass note and the last
    // crash stop exactly on it.
    const std::uint32_t songEnd = (bars + 1) * bar;

    Track conductor;
    conductor.name("Harbour Lights");
    conductor.meta(0, SMFMetaType::timeSignature, {0x04, 0x02, 0x18, 0x08}); // 4/4
    conductor.meta(0, SMFMetaType::keySignature, {0xFF, 0x01});              // one flat, minor: D minor
    conductor.meta(0, SMFMetaType::setTempo, {0x08, 0xCD, 0x9B}); // 576923 us per quarter: 104 per minute
    // Ritardando over the last two bars.
    const std::array<std::array<std::uint8_t, 3>, 4> slowing{
        {{0x09, 0x27, 0xC0}, {0x09, 0x89, 0x68}, {0x0A, 0x2C, 0x2B}, {0x0A, 0xE6, 0x2E}}}; // 100, 96, 90, 84
    for (std::size_t i = 0; i < slowing.size(); ++i) {
        // One change every half bar, 960 ticks: at 28800, 29760, 30720 and 31680. The first is the
        // start of bar 15.
        conductor.meta(15 * bar + static_cast<std::uint32_t>(i) * division * 2, SMFMetaType::setTempo,
                       {slowing[i][0], slowing[i][1], slowing[i][2]});
    }
    conductor.endAt(songEnd);

    Track melody;
    melody.name("Melody");
    melody.channel(0, {0xC0, 73});     // flute
    melody.channel(0, {0xB0, 7, 100}); // volume
    melody.channel(0, {0xB0, 91, 50}); // reverb send
    for (int b = 0; b < bars; ++b) {
        // Here b counts melody bars from 0, one behind the song's bars, so 14 and 15 are song bars
        // 15 and 16.
        const auto& notes = b == 14 ? closingBar7 : b == 15 ? closingBar8 : melodyBars[b % 8];
        std::uint32_t t = (b + 1) * bar; // one bar of drums and bass first
        for (const auto& n : notes) {
            const std::uint32_t length = n.eighths * eighth;
            // Stopping 30 ticks early separates the notes: an eighth sounds for 210 of its 240
            // ticks. The second pass is played louder.
            melody.note(0, t, length - 30, n.key, b < 8 ? 84 : 96);
            t += length;
        }
    }
    melody.endAt(songEnd);

    Track bass;
    bass.name("Bass");
    bass.channel(0, {0xC1, 33}); // electric bass (finger)
    bass.channel(0, {0xB1, 7, 110});
    // Semitones above the bar's root, one for each eighth: 12 is the octave, 7 the fifth.
    const std::array<int, 8> bassPattern{0, 0, 12, 0, 7, 0, 12, 7};
    for (int b = 0; b <= bars; ++b) {
        // The introduction has no entry in `roots`, and the last bar would get A (45) from the
        // table; both take D (38) instead.
        const int root = b == 0 ? 38 : b == bars ? 38 : roots[(b - 1) % 8];
        // The last bar is a single root note held for the full bar.
        const int steps = b == bars ? 1 : 8;
        for (int s = 0; s < steps; ++s) {
            const std::uint32_t length = b == bars ? bar : eighth - 20;
            bass.note(1, b * bar + s * eighth, length, root + bassPattern[s], s % 2 == 0 ? 100 : 78);
        }
    }
    bass.endAt(songEnd);

    Track strings;
    strings.name("Strings");
    strings.channel(0, {0xC2, 48}); // string ensemble
    strings.channel(0, {0xB2, 7, 70});
    for (int b = 1; b <= bars; ++b) {
        // Bar 16 would take chords[7], A major; chords[0] gives the closing D minor that matches
        // the melody and bass.
        const auto& chord = b == bars ? chords[0] : chords[(b - 1) % 8];
        for (std::uint32_t half = 0; half < 2; ++half) {
            for (int key : chord) {
                // Two chords a bar, each 950 of 960 ticks long, so the keys are released before
                // they are struck again.
                strings.note(2, b * bar + half * 2 * division, 2 * division - 10, key, half == 0 ? 58 : 50);
            }
        }
    }
    strings.endAt(songEnd);

    Track drums;
    // Channel 9, counted from 0, is the General MIDI percussion channel, where keys select drum
    // sounds; no program change is sent.
    drums.name("Drums");
    drums.channel(0, {0xB9, 7, 105});
    constexpr int kick = 36, snare = 38, closedHat = 42, crash = 49;
    for (int b = 0; b < bars; ++b) {
        const std::uint32_t start = b * bar;
        // Crashes mark the introduction and the start of each pass of the melody, in song bars 1
        // and 9.
        if (b == 0 || b == 1 || b == 9) {
            drums.note(9, start, eighth, crash, 100);
        }
        for (int s = 0; s < 8; ++s) {
            drums.note(9, start + s * eighth, 60, closedHat, s % 2 == 0 ? 80 : 55);
        }
        // Kick on beats 1 and 3 with a softer one half a beat after 3, snare on 2 and 4. These
        // calls are not in time order, so the track relies on SMFTrackWriter to place events by
        // tick.
        drums.note(9, start, 120, kick, 110);
        drums.note(9, start + 4 * eighth, 120, kick, 100);
        drums.note(9, start + 5 * eighth, 120, kick, 70);
        drums.note(9, start + 2 * eighth, 120, snare, 100);
        drums.note(9, start + 6 * eighth, 120, snare, 104);
    }
    // The loop stops before bar 16, which gets just this crash and kick under the held chord.
    drums.note(9, bars * bar, bar, crash, 110);
    drums.note(9, bars * bar, 240, kick, 110);
    drums.endAt(songEnd);

    std::vector<Bytes> bodies;
    for (const Track* track : {&conductor, &melody, &bass, &strings, &drums}) {
        bodies.push_back(track->body());
    }
    // The track count 5 is written out by hand and must match the number of bodies collected
    // above. The conductor comes first, as format 1 expects the tempo map in the first track.
    return SMFWriter::file(SMFHeader{1, 5, static_cast<std::uint16_t>(division)}, bodies);
}

} // namespace parvel
