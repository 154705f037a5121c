// Writes the bundled demo song: parvel-make-demo-song resources/demo-song.mid
#include "tool/DemoSong.h"
#include "tool/FileIO.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: parvel-make-demo-song OUT.mid\n";
        return 2;
    }
    const auto song = parvel::demoSong();
    if (const auto failure = parvel::FileIO::writeFileAtomically(argv[1], song)) {
        std::cerr << "parvel-make-demo-song: " << *failure << "\n";
        return 1;
    }
    return 0;
}
