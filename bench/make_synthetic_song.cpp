// Writes a synthetic song for the whole-process benchmarks (README): make_synthetic_song OUT BYTES
// [TRACKS], e.g. the 20 MB 64-track file or a 200 MB single-track one.

#include "SyntheticSMF.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT BYTES [TRACKS]\n", argv[0]);
        return 2;
    }
    parvel::SyntheticSMF::Options options;
    options.targetBytes = std::stoull(argv[2]);
    options.trackCount = argc == 4 ? std::stoi(argv[3]) : 64;
    options.format = options.trackCount == 1 ? 0 : 1;
    options.seed = options.targetBytes;
    const parvel::Bytes song = parvel::SyntheticSMF::make(options);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
    return out.good() ? 0 : 1;
}
