#include "engine/RepeatedMessageFolder.h"

#include <algorithm>
#include <cctype>

namespace parvel {

namespace {

std::string shapeOf(std::string_view text) {
    std::string shape;
    shape.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            shape += '#';
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
                ++i;
            }
        } else {
            shape += text[i];
        }
    }
    return shape;
}

} // namespace

bool RepeatedMessageFolder::admit(SynthLogLevel level, std::string_view text) {
    std::string shape = shapeOf(text);
    const auto found = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& kind) {
        return kind.level == level && kind.shape == shape;
    });
    if (found != kinds_.end()) {
        found->latest.assign(text);
        ++found->repeats;
        return false;
    }
    if (kinds_.size() < maxKinds) {
        kinds_.push_back({level, std::move(shape), std::string(text), 0});
    }
    return true;
}

std::vector<RepeatedMessageFolder::Line> RepeatedMessageFolder::flush() {
    std::vector<Line> lines;
    for (const Kind& kind : kinds_) {
        if (kind.repeats > 0) {
            lines.push_back(
                {kind.level, kind.latest + " (" + std::to_string(kind.repeats) + " more like it)"});
        }
    }
    kinds_.clear();
    return lines;
}

} // namespace parvel
