#include "loader/ParvelLoadError.h"

namespace parvel {

ParvelLoadError ParvelLoadError::unreadableFile(std::string fileName, std::string reason) {
    return ParvelLoadError(Kind::unreadableFile, std::move(fileName), std::move(reason), 0);
}

ParvelLoadError ParvelLoadError::unreadableFile(const std::filesystem::path& url,
                                                const std::string& underlyingReason) {
    return unreadableFile(url.filename().string(), underlyingReason);
}

ParvelLoadError ParvelLoadError::invalidMIDI2Clip(std::string reason) {
    return ParvelLoadError(Kind::invalidMIDI2Clip, {}, std::move(reason), 0);
}

ParvelLoadError ParvelLoadError::malformedMIDIData(std::string reason) {
    return ParvelLoadError(Kind::malformedMIDIData, {}, std::move(reason), 0);
}

ParvelLoadError ParvelLoadError::unsupportedMIDIFormat(std::uint16_t format) {
    return ParvelLoadError(Kind::unsupportedMIDIFormat, {}, {}, format);
}

ParvelLoadError ParvelLoadError::playbackPreparationFailed(std::string reason) {
    return ParvelLoadError(Kind::playbackPreparationFailed, {}, std::move(reason), 0);
}

std::string ParvelLoadError::caseName() const {
    switch (kind_) {
    case Kind::unreadableFile:
        return "unreadableFile";
    case Kind::invalidMIDI2Clip:
        return "invalidMIDI2Clip";
    case Kind::malformedMIDIData:
        return "malformedMIDIData";
    case Kind::unsupportedMIDIFormat:
        return "unsupportedMIDIFormat";
    case Kind::playbackPreparationFailed:
        return "playbackPreparationFailed";
    }
    return {};
}

std::string ParvelLoadError::diagnosticDescription() const {
    switch (kind_) {
    case Kind::unreadableFile:
        return "Could not read " + fileName_ + ": " + reason_;
    case Kind::invalidMIDI2Clip:
        return "Invalid MIDI 2.0 clip: " + reason_;
    case Kind::malformedMIDIData:
        return "Malformed MIDI data: " + reason_;
    case Kind::unsupportedMIDIFormat:
        return "Unsupported Standard MIDI File format " + std::to_string(format_) +
               "; expected format 0 or 1.";
    case Kind::playbackPreparationFailed:
        return "Could not prepare MIDI playback: " + reason_;
    }
    return {};
}

std::string ParvelLoadError::userMessage() const {
    switch (kind_) {
    case Kind::unreadableFile:
        return "Could not read the selected file.";
    case Kind::invalidMIDI2Clip:
        return "The MIDI 2.0 clip is not playable.";
    case Kind::malformedMIDIData:
        return "The file is not valid MIDI data.";
    case Kind::unsupportedMIDIFormat:
        return "MIDI format " + std::to_string(format_) + " is not supported.";
    case Kind::playbackPreparationFailed:
        return "Could not prepare MIDI playback.";
    }
    return {};
}

std::string ParvelLoadError::statusText() const {
    switch (kind_) {
    case Kind::unreadableFile:
        return "Unreadable File";
    case Kind::invalidMIDI2Clip:
        return "Invalid MIDI 2.0";
    case Kind::malformedMIDIData:
        return "Invalid MIDI File";
    case Kind::unsupportedMIDIFormat:
        return "Unsupported Format";
    case Kind::playbackPreparationFailed:
        return "Playback Error";
    }
    return {};
}

} // namespace parvel
