// Writes the benchmark song: three minutes, all 16 channels, with tempo changes, controllers, bends
// and pedals, the same bytes on every run.
#include "base/Bytes.h"
#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"
#include "midi/SMFWriter.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using parvel::Bytes;

struct Event {
    std::uint32_t tick;
    Bytes bytes;
};

Bytes trackChunk(std::vector<Event> events) {
    parvel::SMFTrackWriter writer;
    for (Event& e : events) {
        writer.add(e.tick, std::move(e.bytes));
    }
    Bytes chunk;
    parvel::SMFWriter::appendTrackChunk(writer.body(), chunk);
    return chunk;
}

std::uint8_t u8(int v) {
    return static_cast<std::uint8_t>(v);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.mid\n", argv[0]);
        return 2;
    }
    constexpr std::uint32_t division = 480;
    constexpr double songSeconds = 180;
    std::mt19937 random(2024);

    // Conductor: a tempo change every bar between 100 and 140 quarter notes per minute, until three
    // minutes are reached.
    std::vector<Event> conductor;
    std::uint32_t endTick = 0;
    double seconds = 0;
    while (seconds < songSeconds) {
        const std::uint32_t tempo = 60'000'000 / (100 + random() % 41);
        Bytes event;
        parvel::SMFWriter::appendMetaEvent(parvel::SMFMetaType::setTempo,
                                           parvel::SMFWriter::tempoPayload(tempo), event);
        conductor.push_back({endTick, std::move(event)});
        seconds += 4.0 * tempo / 1e6;
        endTick += 4 * division;
    }

    Bytes smf;
    parvel::SMFHeader{1, 17, static_cast<std::uint16_t>(division)}.append(smf);
    const Bytes first = trackChunk(conductor);
    smf.insert(smf.end(), first.begin(), first.end());

    const int programs[16] = {0, 4, 24, 32, 33, 40, 48, 56, 61, 65, 0, 73, 80, 88, 89, 104};
    const int scale[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int channel = 0; channel < 16; ++channel) {
        std::vector<Event> events;
        const auto status = [&](int kind) { return u8(kind | channel); };
        if (channel != 9) {
            events.push_back({0, {status(0xC0), u8(programs[channel])}});
        }
        events.push_back({0, {status(0xB0), 10, u8(8 + channel * 7)}}); // spread across the stereo field
        events.push_back({0, {status(0xB0), 91, 40}});
        events.push_back({0, {status(0xB0), 93, u8(channel % 3 == 0 ? 30 : 0)}});
        const int base = channel == 9 ? 0 : 36 + (channel % 5) * 7;
        const std::uint32_t step = channel == 9 ? division / 4 : (channel % 2 ? division / 2 : division);
        for (std::uint32_t tick = 0; tick + step <= endTick; tick += step) {
            if (tick % (4 * division) == 0) {
                events.push_back({tick, {status(0xB0), 7, u8(70 + random() % 50)}});
                events.push_back({tick, {status(0xB0), 11, u8(90 + random() % 37)}});
                if (channel == 0) {
                    events.push_back({tick, {status(0xB0), 64, 127}});
                    events.push_back({tick + 4 * division - 10, {status(0xB0), 64, 0}});
                }
            }
            if (channel == 6 || channel == 13) {
                for (std::uint32_t b = 0; b < step; b += step / 4) {
                    const int bend = 8192 + static_cast<int>(random() % 2000) - 1000;
                    events.push_back({tick + b, {status(0xE0), u8(bend & 0x7F), u8(bend >> 7)}});
                }
            }
            if (random() % 8 == 0) {
                continue; // a rest
            }
            const int voices = channel == 9 ? 2 : (channel < 3 ? 3 : 1);
            for (int v = 0; v < voices; ++v) {
                const int key = channel == 9 ? (v == 0 ? 42 : (random() % 2 ? 36 : 38))
                                             : base + 12 * (v % 2) + scale[random() % 7];
                const int velocity = 60 + static_cast<int>(random() % 60);
                events.push_back({tick, {status(0x90), u8(key), u8(velocity)}});
                events.push_back({tick + step - step / 8, {status(0x80), u8(key), 0}});
            }
        }
        const Bytes chunk = trackChunk(std::move(events));
        smf.insert(smf.end(), chunk.begin(), chunk.end());
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(smf.data(), 1, smf.size(), out) != smf.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes, %.1f s\n", argv[1], smf.size(), seconds);
    return 0;
}
