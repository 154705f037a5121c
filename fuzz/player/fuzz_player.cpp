// Arbitrary bytes through player creation and a short offline render with seeks and a stop. Beyond
// sanitizer findings it checks that the player and the renderer accept exactly what the pure duration
// accepts, with the same duration.
#include "FuzzCheck.h"

#include "engine/FluidSynthMIDIFilePlayerFactory.h"
#include "engine/OfflineRenderer.h"
#include "sequence/SequencedSong.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr const char* soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

parvel::OfflineRenderer& renderer() {
    static auto made = parvel::OfflineRenderer::make({soundFont, parvel::SampleRate{22050}});
    PARVEL_FUZZ_CHECK(made.hasValue());
    return *made.value();
}

parvel::FluidSynthMIDIFilePlayerFactory& factory() {
    static parvel::FluidSynthMIDIFilePlayerFactory made({soundFont, "silent", parvel::SampleRate{22050}, ""});
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const parvel::ByteView bytes(data, size);
    const auto duration = parvel::songDuration(bytes);

    auto player = factory().makePlayer(bytes);
    PARVEL_FUZZ_CHECK(player.hasValue() == duration.hasValue());
    if (player) {
        PARVEL_FUZZ_CHECK(player.value()->duration() == duration->value);
        player.value()->prepareToPlay();
        player.value()->setCurrentPosition(player.value()->duration() / 2);
        PARVEL_FUZZ_CHECK(player.value()->currentPosition() == player.value()->duration() / 2);
    }

    parvel::OfflineRenderer& r = renderer();
    auto loaded = r.load(bytes);
    PARVEL_FUZZ_CHECK(loaded.hasValue() == duration.hasValue());
    if (!loaded) {
        return 0;
    }
    const double length = loaded->value;
    r.play(parvel::Seconds{size > 0 ? length * data[size - 1] / 255.0 : 0.0});
    r.render(parvel::Samples{2048});
    r.play(parvel::Seconds{length / 3});
    r.render(parvel::Samples{1024});
    r.stop();
    PARVEL_FUZZ_CHECK(!r.isPlaying());
    r.render(parvel::Samples{512});
    return 0;
}
