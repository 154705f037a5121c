#pragma once

#include "engine/SynthLog.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace parvel {

// Folds a flood of alike messages, such as the synthesizer's warning for every note it cannot start:
// the first message of a kind passes at once and the ones like it that follow are only counted, until
// a flush gives one line per kind with its count. Alike: the same level and the same text once every
// run of digits is set aside.
class RepeatedMessageFolder {
public:
    struct Line {
        SynthLogLevel level;
        std::string text;
    };

    // Whether to pass `text` on now; false when it was counted instead.
    [[nodiscard]] bool admit(SynthLogLevel level, std::string_view text);
    // "<the latest text> (N more like it)" for every kind that came again since the first one passed,
    // in the order the kinds first came; after it every kind passes once more.
    [[nodiscard]] std::vector<Line> flush();

private:
    struct Kind {
        SynthLogLevel level;
        std::string shape;
        std::string latest;
        std::size_t repeats = 0;
    };
    // Beyond this many kinds at once messages pass as they come.
    static constexpr std::size_t maxKinds = 16;
    std::vector<Kind> kinds_;
};

} // namespace parvel
