// The loader on bytes in memory, on both routes: the first input byte picks the file name ("x.mid" or
// "x.clip"), the rest is the file. A load either fails with the error its route allows or gives a file whose
// every field agrees with the converters run on their own.

#include "FuzzCheck.h"

#include "loader/ParvelFileLoader.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImporter.h"

#include <cstdint>
#include <filesystem>
#include <variant>

using namespace parvel;

namespace {

void checkFailure(const ParvelLoadError& error, const Bytes& data, bool clipRoute) {
    PARVEL_FUZZ_CHECK(!error.userMessage().empty() && !error.statusText().empty());
    PARVEL_FUZZ_CHECK(!error.diagnosticDescription().empty() &&
                      error.description() == error.diagnosticDescription());
    using Kind = ParvelLoadError::Kind;
    if (data.empty()) {
        PARVEL_FUZZ_CHECK(error.kind() == Kind::malformedMIDIData && error.reason() == "The file is empty.");
    } else if (clipRoute) {
        // An imported clip is a well-formed format-1 file, so only the import itself can fail.
        PARVEL_FUZZ_CHECK(error.kind() == Kind::invalidMIDI2Clip);
        const auto imported = MIDI2ClipImporter::importPlayableSMF(data);
        PARVEL_FUZZ_CHECK(!imported && error.reason() == imported.error().description());
    } else {
        const auto checked = ParvelFileLoader::parseSupportedSMF(data);
        PARVEL_FUZZ_CHECK(!checked && checked.error() == error);
    }
}

void checkLoaded(const ParvelLoadedFile& file, const Bytes& data, const std::filesystem::path& url,
                 bool clipRoute) {
    PARVEL_FUZZ_CHECK(file.url == url && file.fileName == url.filename().string());
    PARVEL_FUZZ_CHECK(file.info.isSupportedFormat);
    PARVEL_FUZZ_CHECK(file.info == MIDIFileInfo::parse(file.playbackData));
    if (clipRoute) {
        PARVEL_FUZZ_CHECK(file.loadedStatus == "Loaded MIDI 2.0");
        const auto imported = MIDI2ClipImporter::importPlayableSMF(data);
        PARVEL_FUZZ_CHECK(imported && imported->smfData == file.playbackData);
        PARVEL_FUZZ_CHECK(file.importSummary && *file.importSummary == imported->summary);
        PARVEL_FUZZ_CHECK(file.importedMIDI2ClipData && *file.importedMIDI2ClipData == data);
        PARVEL_FUZZ_CHECK(!file.midi2ClipCompanionData && !file.midi2ClipCompanionSummary);
        PARVEL_FUZZ_CHECK(file.info.format == 1 &&
                          file.info.trackCount == file.importSummary->trackCount + 1);
    } else {
        PARVEL_FUZZ_CHECK(file.loadedStatus == "Loaded");
        PARVEL_FUZZ_CHECK(file.playbackData == data);
        PARVEL_FUZZ_CHECK(!file.importSummary && !file.importedMIDI2ClipData);
        const Bytes clip = MIDI2ClipBuilder::build(data);
        const MIDI2ClipBuildSummary summary = MIDI2ClipBuilder::summary(clip);
        PARVEL_FUZZ_CHECK(file.midi2ClipCompanionSummary && *file.midi2ClipCompanionSummary == summary);
        PARVEL_FUZZ_CHECK(file.midi2ClipCompanionData.has_value() == summary.isPlayableCompanion());
        PARVEL_FUZZ_CHECK(!file.midi2ClipCompanionData || *file.midi2ClipCompanionData == clip);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::filesystem::path url = (bytes[0] & 1) != 0 ? "fuzz/x.clip" : "fuzz/x.mid";
    Bytes data(bytes + 1, bytes + size);
    const bool clipRoute = (bytes[0] & 1) != 0 || MIDI2ClipImporter::isMIDI2Clip(data);

    const ParvelLoadOutcome outcome = ParvelFileLoader::load(data, url);
    PARVEL_FUZZ_CHECK(!std::holds_alternative<ParvelLoadCancelled>(outcome));
    if (const auto* error = std::get_if<ParvelLoadError>(&outcome)) {
        checkFailure(*error, data, clipRoute);
    } else {
        checkLoaded(std::get<ParvelLoadedFile>(outcome), data, url, clipRoute);
    }
    return 0;
}
