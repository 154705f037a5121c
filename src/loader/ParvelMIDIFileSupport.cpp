#include "loader/ParvelMIDIFileSupport.h"

#include "loader/ParvelFileLoader.h"
#include "midi2/MIDI2ClipSignature.h"

#include <algorithm>
#include <array>

namespace parvel::ParvelMIDIFileSupport {

const std::set<std::string>& standardExtensions() {
    static const std::set<std::string> extensions{"mid", "midi"};
    return extensions;
}

const std::set<std::string>& midi2ClipExtensions() {
    static const std::set<std::string> extensions{"midi2", "smf2", "clip"};
    return extensions;
}

const std::set<std::string>& loadableExtensions() {
    static const std::set<std::string> extensions = [] {
        std::set<std::string> all = standardExtensions();
        all.insert(midi2ClipExtensions().begin(), midi2ClipExtensions().end());
        return all;
    }();
    return extensions;
}

std::string lowercasedExtension(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    if (!extension.empty() && extension.front() == '.') {
        extension.erase(0, 1);
    }
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

bool isSupported(const std::filesystem::path& url) {
    return loadableExtensions().count(lowercasedExtension(url)) != 0;
}

bool hasMIDI2ClipExtension(const std::filesystem::path& url) {
    return midi2ClipExtensions().count(lowercasedExtension(url)) != 0;
}

bool hasSupportedSignature(ByteView head) {
    static constexpr std::array<std::uint8_t, 4> smfSignature{'M', 'T', 'h', 'd'};
    const auto startsWith = [head](const auto& signature) {
        return head.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), head.begin());
    };
    return startsWith(smfSignature) || startsWith(midi2ClipSignature);
}

bool isSupportedForOpening(const std::filesystem::path& url) {
    if (isSupported(url)) {
        return true;
    }
    const auto head =
        ParvelFileLoader::readFileIf(url, midi2ClipSignature.size(), [](ByteView) { return false; });
    return head && hasSupportedSignature(head.value());
}

} // namespace parvel::ParvelMIDIFileSupport
