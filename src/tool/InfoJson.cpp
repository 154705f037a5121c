#include "tool/InfoJson.h"

#include "tool/JsonWriter.h"

namespace parvel {

std::string loadedFileJson(const ParvelLoadedFile& file, std::optional<double> durationSeconds) {
    const auto& info = file.info;
    JsonWriter json;
    json.beginObject();
    json.key("fileName").value(file.fileName);
    json.key("loadedStatus").value(file.loadedStatus);
    json.key("info").beginObject();
    json.key("format").value(static_cast<std::int64_t>(info.format));
    json.key("isSupportedFormat").value(info.isSupportedFormat);
    json.key("trackCount").value(info.trackCount);
    json.key("displayTrackCount").value(info.displayTrackCount);
    json.key("tempoBPM").value(info.tempoBPM);
    json.key("keySignature").value(info.keySignature);
    json.key("wasExplodedFromFormat0").value(info.wasExplodedFromFormat0);
    json.key("timelineLanes").beginArray();
    for (const auto& lane : info.timelineLanes) {
        json.beginObject();
        json.key("label").value(lane.label);
        json.key("phrases").beginArray();
        for (const auto& [start, end] : lane.phrases) {
            json.beginArray().value(start).value(end).endArray();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    if (file.importSummary) {
        json.key("importSummary").value(file.importSummary->debugDescription());
    } else {
        json.key("importSummary").null();
    }
    if (file.midi2ClipCompanionSummary) {
        const auto& summary = *file.midi2ClipCompanionSummary;
        json.key("companion").beginObject();
        json.key("byteCount").value(summary.byteCount);
        json.key("umpWordCount").value(summary.umpWordCount);
        json.key("channelVoiceWordCount").value(summary.channelVoiceWordCount);
        // The loader keeps exactly the playable companions.
        json.key("retained").value(summary.isPlayableCompanion());
        json.endObject();
    } else {
        json.key("companion").null();
    }
    if (durationSeconds) {
        json.key("durationSeconds").value(*durationSeconds);
    }
    json.endObject();
    return json.text();
}

std::string loadErrorJson(const ParvelLoadError& error) {
    JsonWriter json;
    json.beginObject();
    json.key("error").value(error.caseName());
    json.key("userMessage").value(error.userMessage());
    json.key("statusText").value(error.statusText());
    json.key("diagnosticDescription").value(error.diagnosticDescription());
    json.endObject();
    return json.text();
}

std::string buildSummaryJson(const MIDI2ClipBuildSummary& summary) {
    JsonWriter json;
    json.beginObject();
    json.key("byteCount").value(summary.byteCount);
    json.key("umpWordCount").value(summary.umpWordCount);
    json.key("channelVoiceWordCount").value(summary.channelVoiceWordCount);
    json.key("isPlayableCompanion").value(summary.isPlayableCompanion());
    json.endObject();
    return json.text();
}

} // namespace parvel
