#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace parvel {

// The five ways a load can fail, each with its three texts.
class ParvelLoadError {
public:
    enum class Kind {
        unreadableFile,
        invalidMIDI2Clip,
        malformedMIDIData,
        unsupportedMIDIFormat,
        playbackPreparationFailed
    };

    static ParvelLoadError unreadableFile(std::string fileName, std::string reason);
    // The file name is the last path component; the reason is the operating system's own text.
    static ParvelLoadError unreadableFile(const std::filesystem::path& url,
                                          const std::string& underlyingReason);
    static ParvelLoadError invalidMIDI2Clip(std::string reason);
    static ParvelLoadError malformedMIDIData(std::string reason);
    static ParvelLoadError unsupportedMIDIFormat(std::uint16_t format);
    static ParvelLoadError playbackPreparationFailed(std::string reason);

    Kind kind() const { return kind_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& reason() const { return reason_; }
    std::uint16_t format() const { return format_; }

    // "unreadableFile", "invalidMIDI2Clip", ...
    std::string caseName() const;
    std::string diagnosticDescription() const;
    std::string userMessage() const;
    std::string statusText() const;
    // The error's textual and user-facing description: the diagnostic description.
    std::string description() const { return diagnosticDescription(); }

    friend bool operator==(const ParvelLoadError&, const ParvelLoadError&) = default;

private:
    ParvelLoadError(Kind kind, std::string fileName, std::string reason, std::uint16_t format)
        : kind_(kind), fileName_(std::move(fileName)), reason_(std::move(reason)), format_(format) {}

    Kind kind_;
    std::string fileName_;
    std::string reason_;
    std::uint16_t format_;
};

} // namespace parvel
