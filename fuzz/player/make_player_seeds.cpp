// Writes the seed corpus of fuzz_player: small songs that reach the sequencer's paths (tempo maps,
// time-code divisions, controllers and data entry, system-exclusive messages and resets, pedals).
#include "SyntheticSMF.h"

#include "base/Bytes.h"
#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"
#include "midi/SMFWriter.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace {

using parvel::Bytes;

// One-track files from events given with delta times.
Bytes oneTrack(std::uint16_t division, std::initializer_list<std::initializer_list<std::uint8_t>> events) {
    Bytes data;
    for (const auto& event : events) {
        data.insert(data.end(), event.begin(), event.end());
    }
    data.push_back(0x00);
    parvel::SMFWriter::appendMetaEvent(parvel::SMFMetaType::endOfTrack, {}, data);
    return parvel::SMFWriter::file(parvel::SMFHeader{0, 1, division}, std::span<const Bytes>(&data, 1));
}

bool write(const std::filesystem::path& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (std::uint16_t format : {0, 1}) {
        parvel::SyntheticSMF::Options options;
        options.format = format;
        options.trackCount = 6;
        options.targetBytes = 1500;
        seeds.push_back(
            {"synthetic-format" + std::to_string(format) + ".mid", parvel::SyntheticSMF::make(options)});
    }
    seeds.push_back({"tempo.mid", oneTrack(96, {{0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90},
                                                {0x00, 0x90, 0x3C, 0x64},
                                                {0x30, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00},
                                                {0x01, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
                                                {0x30, 0x80, 0x3C, 0x00}})});
    seeds.push_back(
        {"smpte2997.mid", oneTrack(0xE350, {{0x00, 0x99, 0x24, 0x7F}, {0x81, 0x00, 0x89, 0x24, 0x00}})});
    seeds.push_back({"controllers.mid", oneTrack(480, {{0x00, 0xB0, 0x65, 0x00},
                                                       {0x00, 0xB0, 0x64, 0x00},
                                                       {0x00, 0xB0, 0x06, 0x0C},
                                                       {0x00, 0xB0, 0x63, 0x01},
                                                       {0x00, 0xB0, 0x62, 0x08},
                                                       {0x00, 0xB0, 0x06, 0x40},
                                                       {0x00, 0xB0, 0x40, 0x7F},
                                                       {0x00, 0xB0, 0x42, 0x7F},
                                                       {0x00, 0xB0, 0x44, 0x7F},
                                                       {0x00, 0xB0, 0x7E, 0x01},
                                                       {0x00, 0xC0, 0x49},
                                                       {0x00, 0xE0, 0x00, 0x60},
                                                       {0x00, 0xD0, 0x50},
                                                       {0x00, 0x90, 0x40, 0x50},
                                                       {0x60, 0x90, 0x43, 0x50},
                                                       {0x60, 0x80, 0x43, 0x00},
                                                       {0x00, 0xB0, 0x79, 0x00},
                                                       {0x60, 0x80, 0x40, 0x00}})});
    seeds.push_back({"sysex.mid", oneTrack(480, {{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                                                 {0x00, 0xF0, 0x03, 0x43, 0x10, 0x4C},
                                                 {0x10, 0xF7, 0x05, 0x00, 0x00, 0x7E, 0x00, 0xF7},
                                                 {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7},
                                                 {0x00, 0x90, 0x3C, 0x64},
                                                 {0x40, 0xF7, 0x02, 0xF0, 0xF7},
                                                 {0x40, 0x80, 0x3C, 0x00}})});
    for (const auto& [name, bytes] : seeds) {
        if (!write(dir / name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
