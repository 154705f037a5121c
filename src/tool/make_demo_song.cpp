// Writes the bundled demo song: parvel-make-demo-song resources/demo-song.mid
#include "io/AtomicFile.h"
#include "tool/DemoSong.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: parvel-make-demo-song OUT.mid\n";
        return 2;
    }
    const auto song = parvel::demoSong();
    if (const auto written = parvel::writeFileAtomically(argv[1], song); !written) {
        std::cerr << "parvel-make-demo-song: " << written.error().description << "\n";
        return 1;
    }
    return 0;
}
