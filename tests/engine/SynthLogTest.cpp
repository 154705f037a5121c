#include "engine/SynthLog.h"
#include "engine/OfflineRenderer.h"

#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace parvel {
namespace {

struct Logged {
    SynthLogLevel level;
    std::string text;
    bool operator==(const Logged&) const = default;
};

void PrintTo(const Logged& logged, std::ostream* os) {
    *os << static_cast<int>(logged.level) << " " << logged.text;
}

// Collects what reaches the sink while it lives.
class RecordingSink {
public:
    RecordingSink() {
        setSynthLogSink([this](SynthLogLevel level, std::string text) {
            lines.push_back({level, std::move(text)});
        });
    }
    ~RecordingSink() { setSynthLogSink(nullptr); }
    std::vector<Logged> lines;
};

// Runs `body` on a thread of its own: a test that drove the engine's audio callback by hand has marked
// the test thread as an audio thread, whose messages wait in the queue instead of reaching the sink.
template <typename Body> void onFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

// A warning per note that finds no voice is one line and then one with the count, not thousands; a
// different message in between still passes at once, and after a flush the same kind passes again.
TEST(SynthLog, AlikeMessagesReachTheSinkOnceAndThenAsACount) {
    RecordingSink sink;
    const auto failed = [](int note) {
        return "Failed to allocate a synthesis process. (chan=" + std::to_string(note % 16) +
               ",key=" + std::to_string(note % 128) + ")";
    };
    onFreshThread([&] {
        for (int note = 0; note < 10000; ++note) {
            logSynthMessage(SynthLogLevel::warning, failed(note).c_str());
            if (note % 10 == 0) {
                logSynthMessage(SynthLogLevel::warning, "Ringbuffer full, try increasing synth.polyphony!");
            }
            if (note == 5000) {
                logSynthMessage(SynthLogLevel::info, "Using the SoundFont TimGM6mb.sf2");
            }
        }
        // The same text at another level is another kind.
        logSynthMessage(SynthLogLevel::error, failed(0).c_str());
        flushSynthLog();
        logSynthMessage(SynthLogLevel::warning, failed(1).c_str());
    });
    const std::vector<Logged> expected{
        {SynthLogLevel::warning, failed(0)},
        {SynthLogLevel::warning, "Ringbuffer full, try increasing synth.polyphony!"},
        {SynthLogLevel::info, "Using the SoundFont TimGM6mb.sf2"},
        {SynthLogLevel::error, failed(0)},
        {SynthLogLevel::warning, failed(9999) + " (9999 more like it)"},
        {SynthLogLevel::warning, "Ringbuffer full, try increasing synth.polyphony! (999 more like it)"},
        {SynthLogLevel::warning, failed(1)},
    };
    EXPECT_EQ(sink.lines, expected);
}

// The synthesizer itself, on a song of far more notes at once than it has voices: its warnings come
// as a handful of lines, with the count of the rest, by the time the render returns.
TEST(SynthLog, ADenseRenderLogsAHandfulOfLines) {
    RecordingSink sink;
    bool rendered = false;
    std::string renderError;
    onFreshThread([&] {
        const auto result = renderToBuffer(testing::denseSong(200, 800),
                                           {testing::smallSoundFont, SampleRate{44100}, "", false, 1});
        rendered = result.hasValue();
        if (!rendered) {
            renderError = result.error().description;
        }
    });
    ASSERT_TRUE(rendered) << renderError;
    std::erase_if(sink.lines, [](const Logged& logged) { return logged.level == SynthLogLevel::debug; });
    // A count line comes at the latest a second after the first of its kind, so a slow render (under a
    // sanitizer, say) has a few more; far fewer than the tens of thousands of warnings all the same.
    std::size_t countLines = 0;
    unsigned long counted = 0;
    for (const Logged& logged : sink.lines) {
        if (logged.text.starts_with("Failed to allocate a synthesis process.") &&
            logged.text.ends_with(" more like it)")) {
            ++countLines;
            counted += std::stoul(logged.text.substr(logged.text.rfind('(') + 1));
        }
    }
    EXPECT_LT(sink.lines.size(), countLines + 10) << ::testing::PrintToString(sink.lines);
    EXPECT_GE(countLines, 1u) << ::testing::PrintToString(sink.lines);
    EXPECT_GT(counted, 100 * sink.lines.size()) << ::testing::PrintToString(sink.lines);
}

} // namespace
} // namespace parvel
