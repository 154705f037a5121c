// Writes the seed corpus of every fuzz target: OUT_DIR/<target>/<seed name>. Small synthetic songs, the
// clips built from them, and hand-made files at the edges of the formats.

#include "SyntheticSMF.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFWriter.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipSignature.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace parvel;

namespace {

using Seeds = std::vector<std::pair<std::string, Bytes>>;

Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    Bytes out;
    SMFHeader{format, tracks, division}.append(out);
    return out;
}

void appendTrack(Bytes& out, std::initializer_list<std::uint8_t> body) {
    SMFWriter::appendTrackChunk(Bytes(body), out);
}

Bytes synthetic(std::uint16_t format, int tracks, std::size_t bytes, std::uint16_t division,
                std::uint64_t seed) {
    SyntheticSMF::Options options;
    options.format = format;
    options.trackCount = tracks;
    options.targetBytes = bytes;
    options.division = division;
    options.seed = seed;
    return SyntheticSMF::make(options);
}

Seeds standardFiles() {
    Seeds seeds;
    seeds.emplace_back("song-format1", synthetic(1, 4, 1500, 480, 1));
    seeds.emplace_back("song-format1-16", synthetic(1, 16, 4000, 96, 2));
    seeds.emplace_back("song-format0", synthetic(0, 1, 1200, 480, 3));
    seeds.emplace_back("song-timecode", synthetic(1, 3, 800, 0xE728, 4));

    seeds.emplace_back("no-tracks", header(1, 0, 480));

    Bytes format2 = header(2, 1, 480);
    appendTrack(format2, {0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    seeds.emplace_back("format2", format2);

    Bytes truncated = header(1, 2, 480);
    appendTrack(truncated, {0x00, 0xFF, 0x2F, 0x00});
    truncated.insert(truncated.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 40, 0x00, 0x99, 0x24, 0x50});
    seeds.emplace_back("truncated-chunk", truncated);

    // Running status does not survive a meta event; the walk stops at the orphaned data bytes.
    Bytes orphan = header(0, 1, 480);
    appendTrack(orphan, {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x01, 'x', 0x10, 0x3E, 0x64, 0x00, 0xFF,
                         0x2F, 0x00});
    seeds.emplace_back("running-status-after-meta", orphan);

    Bytes named = header(1, 2, 480);
    appendTrack(named, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x09,
                        0x27, 0xC0, 0x00, 0xFF, 0x59, 0x02, 0xFD, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    appendTrack(named, {0x00, 0x90, 0x28, 0x30, 0x00, 0xFF, 0x03, 0x09, 'S',  'l',  'a',  'p',  ' ',  'B',
                        'A',  'S',  'S',  0x00, 0x90, 0x28, 0x30, 0x60, 0x28, 0x00, 0x00, 0xC1, 0x21, 0x00,
                        0x91, 0x30, 0x14, 0x83, 0x60, 0x80, 0x30, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    seeds.emplace_back("tempo-key-bass-name", named);

    // Format 0 with two tracks: each channel's phrases come from both.
    Bytes split = header(0, 2, 96);
    appendTrack(split, {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x82, 0x00, 0x99, 0x24, 0x40, 0x00, 0xFF,
                        0x2F, 0x00});
    appendTrack(split, {0x81, 0x00, 0x90, 0x40, 0x40, 0x83, 0x00, 0x99, 0x26, 0x40, 0x10, 0x90, 0x43, 0x50,
                        0x00, 0xFF, 0x2F, 0x00});
    seeds.emplace_back("format0-two-tracks", split);

    Bytes malformed = header(1, 1, 0);
    appendTrack(malformed, {0x00, 0xF1, 0x05, 0x00, 0x99, 0x24, 0x00, 0x00, 0xF4, 0x00, 0x89, 0x24,
                            0x81, 0x80, 0x80, 0x80, 0x00, 0x99, 0x24, 0x70, 0x00, 0xF0, 0x03, 0x7E,
                            0x7F, 0xF7, 0x00, 0xF7, 0x01, 0xF7, 0x00, 0xE2, 0x00, 0x40, 0x00, 0xD9});
    seeds.emplace_back("malformed-events", malformed);
    return seeds;
}

void appendWord(std::uint32_t word, Bytes& out) {
    SMFByteCodec::appendU32(word, out);
}

Bytes clip(std::initializer_list<std::uint32_t> words) {
    Bytes out(midi2ClipSignature.begin(), midi2ClipSignature.end());
    for (std::uint32_t word : words) {
        appendWord(word, out);
    }
    return out;
}

Seeds clipFiles() {
    Seeds seeds;
    seeds.emplace_back("built-format1", MIDI2ClipBuilder::build(synthetic(1, 4, 1500, 480, 5)));
    seeds.emplace_back("built-format0", MIDI2ClipBuilder::build(synthetic(0, 1, 800, 96, 6)));
    seeds.emplace_back("signature-only", clip({}));

    // MIDI 2.0 channel voice messages of every opcode on three groups, flex tempo and time signatures
    // (one invalid), utility, stream and reserved messages, and a second Start of Clip.
    seeds.emplace_back("midi2-mixed",
                       clip({0x00300060,                            // DCTPQ 96
                             0x004001E0,                            // DCS 480 before the clip starts
                             0xF0200000, 0,          0,          0, // Start of Clip
                             0xD0100000, 50000000,   0,          0, // Set Tempo 0.5 s
                             0xD0100001, 0x03031800, 0,          0, // Set Time Signature 3/8
                             0xD0100001, 0x00021800, 0,          0, // numerator 0: refused
                             0x40903C00, 0x00000000,                // note on, velocity 0
                             0x00400060,                            // DCS 96
                             0x41803C00, 0xFFFF0000,                // note off, group 1
                             0x40A13C00, 0x80000000,                // poly pressure
                             0x42B20700, 0x80000000,                // control change, group 2
                             0x40C30000, 0x05000000,                // program change
                             0x40D40000, 0x12345678,                // channel pressure
                             0x40E50000, 0xFFFFFFFF,                // pitch bend
                             0x40250102, 0x00000001,                // registered controller: unsupported
                             0x40F60000, 0x00000000,                // per-note management: unsupported
                             0x20993C64, 0x20C30500, 0x20F80000,    // MIDI 1.0 note on, program, clock
                             0x00000000, 0x00100000, 0x00200000,    // NOOP, jitter reduction
                             0x10F80000,                            // system
                             0x30010000, 0x00000000,                // 7-bit system exclusive
                             0x50000000, 0,          0,          0, // 128-bit data
                             0x60000000, 0xB0000000, 0,          0, // reserved types
                             0x004FFFFF,                            // DCS 1048575
                             0xF0210000, 0,          0,          0, // End of Clip
                             0x20903C00,                            // after the end: tick 0
                             0xF0200000, 0,          0,          0, // a second Start of Clip
                             0x00400010, 0x20803C40,                //
                             0xF0210000, 0,          0,          0}));
    seeds.emplace_back("truncated-midi2", clip({0x00400000, 0x40903C00}));

    // A gap of 300 full Delta Clockstamps, more than a four-byte SMF delta time can hold.
    Bytes gap = clip({0xF0200000, 0, 0, 0, 0x20903C64});
    for (int i = 0; i < 300; ++i) {
        appendWord(0x004FFFFF, gap);
    }
    appendWord(0x20803C40, gap);
    seeds.emplace_back("gap-beyond-smf-delta", gap);
    seeds.emplace_back("tick-overflow", clip({0x20903C64, 0x004FFFFF, 0x004FFFFF, 0x004FFFFF, 0x004FFFFF,
                                              0x004FFFFF, 0x004FFFFF, 0x004FFFFF, 0x004FFFFF, 0x004FFFFF}));
    return seeds;
}

void write(const std::filesystem::path& folder, const Seeds& seeds, int routeByte = -1) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        if (routeByte >= 0) {
            const char route = static_cast<char>(routeByte);
            out.write(&route, 1);
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

Seeds prefixed(const Seeds& seeds, const std::string& prefix) {
    Seeds out;
    for (const auto& [name, bytes] : seeds) {
        out.emplace_back(prefix + name, bytes);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const Seeds standard = standardFiles();
    const Seeds clips = clipFiles();

    write(root / "fuzz_fileinfo", standard);
    write(root / "fuzz_loudness", standard);
    write(root / "fuzz_clip_builder", standard);
    write(root / "fuzz_clip_import", clips);
    // fuzz_load: the first byte is the route (even: "x.mid", odd: "x.clip"); each file on its own route and
    // on the other one.
    write(root / "fuzz_load", prefixed(standard, "mid-"), 0);
    write(root / "fuzz_load", prefixed(clips, "clip-"), 1);
    write(root / "fuzz_load", prefixed(standard, "mid-as-clip-"), 1);
    write(root / "fuzz_load", prefixed(clips, "clip-as-mid-"), 0);
    return 0;
}
