// Writes the large render benchmark song: one track of about BYTES bytes (default 200 MB, some 60
// million events) lasting about twenty minutes. Sixteen held notes are shaped by a dense stream of
// controller changes in running status (three bytes an event), with a short note every 50 ms on
// top: the load falls on reading and sequencing rather than on voices. Not committed; generated.
#include "base/Bytes.h"
#include "midi/SMFHeader.h"
#include "midi/SMFWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using parvel::Bytes;

std::uint8_t u8(std::uint32_t v) {
    return static_cast<std::uint8_t>(v);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT.mid [BYTES]\n", argv[0]);
        return 2;
    }
    const std::size_t target = argc == 3 ? std::stoull(argv[2]) : 200'000'000;
    Bytes out;
    out.reserve(target + 1024);
    parvel::SMFHeader{0, 1, 480}.append(out);
    const std::size_t body = parvel::SMFWriter::beginTrackChunk(out);
    for (std::uint32_t channel = 0; channel < 16; ++channel) {
        if (channel == 9) {
            continue;
        }
        out.insert(out.end(), {0x00, u8(0xC0 | channel), u8(channel * 5 % 96), 0x00, u8(0x90 | channel),
                               u8(36 + channel * 3), 0x50});
    }
    // Controller values move slowly up and down; 52 changes a tick (480 ticks a second at the default
    // tempo) make about 25 000 a second; every 24 ticks a note on channel 9 interrupts the run.
    static constexpr std::uint8_t controllers[] = {1, 7, 10, 11};
    std::uint32_t step = 0;
    std::uint32_t tick = 0;
    const std::size_t events = (target - out.size()) / 3;
    for (std::size_t event = 0; out.size() + 16 < target && event < events; ++event, ++step) {
        const bool newTick = step % 52 == 0;
        if (newTick) {
            ++tick;
            if (tick % 24 == 0) {
                out.insert(out.end(),
                           {0x00, 0x99, u8(35 + tick / 24 % 12), 0x64, 0x01, u8(35 + tick / 24 % 12), 0x00,
                            0x00, 0xB0, controllers[step % 4], u8(64 + step / 7 % 60)});
                continue;
            }
        }
        if (step % 52 == 0 && tick % 24 == 1) {
            out.insert(out.end(), {0x00, 0xB0, controllers[step % 4], u8(64 + step / 7 % 60)});
            continue;
        }
        out.insert(out.end(), {u8(newTick ? 1 : 0), controllers[step % 4], u8(64 + step / 7 % 60)});
    }
    for (std::uint32_t channel = 0; channel < 16; ++channel) {
        if (channel != 9) {
            out.insert(out.end(), {0x00, u8(0x80 | channel), u8(36 + channel * 3), 0x00});
        }
    }
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    parvel::SMFWriter::finishTrackChunk(out, body);
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file.good() ? 0 : 1;
}
