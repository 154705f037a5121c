// Renders a song to WAV with the player engine's offline renderer, or (with --load-only) measures how
// long loading the SoundFont takes.
#include "engine/OfflineRenderer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load-only") == 0) {
        const auto start = Clock::now();
        auto renderer = parvel::OfflineRenderer::make({argv[2], parvel::SampleRate{44100}, ""});
        if (!renderer) {
            std::fprintf(stderr, "%s\n", renderer.error().description.c_str());
            return 1;
        }
        std::printf("soundfont_load_seconds %.3f\n", since(start));
        return 0;
    }
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: %s IN.mid OUT.wav SOUNDFONT [SAMPLE_RATE [THREADS]]\n       %s --load-only SOUNDFONT\n",
            argv[0], argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const parvel::Bytes smf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const parvel::SampleRate rate{argc > 4 ? std::atoi(argv[4]) : 44100};
    parvel::RenderOptions options{argv[3], rate, ""};
    options.threads = argc > 5 ? std::atoi(argv[5]) : 0;

    const auto start = Clock::now();
    auto summary = parvel::renderToWav(smf, argv[2], options);
    const double seconds = since(start);
    if (!summary) {
        std::fprintf(stderr, "%s\n", summary.error().description.c_str());
        return 1;
    }
    const double audioSeconds = static_cast<double>(summary->frames.count) / rate.hertz;
    std::printf("seconds_including_load %.3f\n", seconds);
    std::printf("song_seconds %.3f\n", summary->songDuration.value);
    std::printf("audio_seconds %.3f\n", audioSeconds);
    return 0;
}
