#include "tool/ParvelTool.h"

#include "midi/ParvelFileLoader.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImporter.h"
#include "playback/MIDILoudnessProcessor.h"
#include "tool/FileIO.h"
#include "tool/InfoJson.h"

#include <functional>
#include <map>

namespace parvel {
namespace {

struct Command {
    std::size_t operandCount;
    std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)> run;
};

// Reads IN for the converters; reports an unreadable file on stderr.
std::optional<Bytes> readInput(const std::string& path, std::ostream& err) {
    auto data = FileIO::readWholeFile(path);
    if (!data) {
        err << "parvel-tool: cannot read " << path << ": " << data.error() << "\n";
        return std::nullopt;
    }
    return std::move(data).value();
}

int writeOutput(const std::string& path, ByteView data, std::ostream& err) {
    if (const auto failure = FileIO::writeFileAtomically(path, data)) {
        err << "parvel-tool: cannot write " << path << ": " << *failure << "\n";
        return exitFailure;
    }
    return exitSuccess;
}

bool hasStandardMIDIHeader(ByteView data) {
    return data.size() >= 14 && std::equal(data.begin(), data.begin() + 4, "MThd") &&
           SMFByteCodec::readU32(data, 4) == 6;
}

int info(const std::vector<std::string>& operands, std::ostream& out, std::ostream&) {
    const auto outcome = ParvelFileLoader::load(operands[0]);
    if (const auto* loaded = std::get_if<ParvelLoadedFile>(&outcome)) {
        out << loadedFileJson(*loaded) << "\n";
        return exitSuccess;
    }
    out << loadErrorJson(std::get<ParvelLoadError>(outcome)) << "\n";
    return exitFailure;
}

int smfToClip(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    const auto input = readInput(operands[0], err);
    if (!input) {
        return exitFailure;
    }
    if (!hasStandardMIDIHeader(*input)) {
        err << "parvel-tool: " << operands[0]
            << " is not a Standard MIDI File (it needs an \"MThd\" header of length 6)\n";
        return exitFailure;
    }
    const Bytes clip = MIDI2ClipBuilder::build(*input);
    const auto summary = MIDI2ClipBuilder::summary(clip);
    if (const int status = writeOutput(operands[1], clip, err); status != exitSuccess) {
        return status;
    }
    out << buildSummaryJson(summary) << "\n";
    return exitSuccess;
}

int clipToSMF(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    const auto input = readInput(operands[0], err);
    if (!input) {
        return exitFailure;
    }
    const auto result = MIDI2ClipImporter::importPlayableSMF(*input);
    if (!result) {
        err << result.error().description() << "\n";
        return exitFailure;
    }
    if (const int status = writeOutput(operands[1], result->smfData, err); status != exitSuccess) {
        return status;
    }
    out << result->summary.debugDescription() << "\n";
    return exitSuccess;
}

int loud(const std::vector<std::string>& operands, std::ostream&, std::ostream& err) {
    const auto input = readInput(operands[0], err);
    if (!input) {
        return exitFailure;
    }
    return writeOutput(operands[1], MIDILoudnessProcessor::boostedDrumsAndBass(*input), err);
}

const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table{
        {"info", {1, info}},
        {"smf-to-clip", {2, smfToClip}},
        {"clip-to-smf", {2, clipToSMF}},
        {"loud", {2, loud}},
    };
    return table;
}

} // namespace

std::string toolUsage() {
    return "usage: parvel-tool COMMAND ARGUMENTS\n"
           "\n"
           "  info FILE              load FILE (Standard MIDI File or MIDI 2.0 clip) and print its analysis as JSON\n"
           "  smf-to-clip IN OUT     write the MIDI 2.0 clip built from the Standard MIDI File IN\n"
           "  clip-to-smf IN OUT     write the Standard MIDI File imported from the MIDI 2.0 clip IN\n"
           "  loud IN OUT            write IN with every drum and bass note at full velocity\n"
           "  --help                 show this text\n"
           "\n"
           "Exit status: 0 success, 1 failure (bad or unreadable input), 2 wrong arguments.\n"
           "OUT is written only on success, through a temporary file.\n";
}

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
        out << toolUsage();
        return exitSuccess;
    }
    if (arguments.empty()) {
        err << toolUsage();
        return exitUsage;
    }
    const auto found = commands().find(arguments[0]);
    if (found == commands().end()) {
        err << "parvel-tool: unknown command '" << arguments[0] << "'\n\n" << toolUsage();
        return exitUsage;
    }
    std::vector<std::string> operands(arguments.begin() + 1, arguments.end());
    for (const auto& operand : operands) {
        if (operand == "--help" || operand == "-h") {
            out << toolUsage();
            return exitSuccess;
        }
    }
    if (operands.size() != found->second.operandCount) {
        err << "parvel-tool: " << arguments[0] << " takes " << found->second.operandCount << " argument"
            << (found->second.operandCount == 1 ? "" : "s") << "\n\n"
            << toolUsage();
        return exitUsage;
    }
    return found->second.run(operands, out, err);
}

} // namespace parvel
