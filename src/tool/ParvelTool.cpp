#include "tool/ParvelTool.h"

#include "base/DecimalText.h"
#include "engine/OfflineRenderer.h"
#include "io/AtomicFile.h"
#include "loader/ParvelFileLoader.h"
#include "midi/MIDILoudnessProcessor.h"
#include "midi/SMFHeader.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImportError.h"
#include "midi2/MIDI2ClipImporter.h"
#include "sequence/SequencedSong.h"
#include "tool/InfoJson.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

namespace parvel {
namespace {

struct Command {
    std::size_t operandCount;
    std::vector<std::string> valueOptions; // "--name VALUE" options the command takes
    std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)> run;
};

enum class InputKind { smf, clip };

// Reads IN for the converters; reports an unreadable file, or one that is not of `kind` from its
// first bytes, on stderr.
std::optional<Bytes> readInput(const std::string& path, InputKind kind, std::ostream& err) {
    const auto isKind = [kind](ByteView bytes) {
        return kind == InputKind::smf ? SMFHeader::read(bytes).hasValue()
                                      : MIDI2ClipImporter::isMIDI2Clip(bytes);
    };
    auto data = ParvelFileLoader::readFileIf(path, SMFHeader::size, isKind);
    if (!data) {
        err << "parvel-tool: cannot read " << path << ": " << ParvelFileLoader::readErrorText(data.error())
            << "\n";
        return std::nullopt;
    }
    if (!isKind(data.value())) {
        if (kind == InputKind::smf) {
            err << "parvel-tool: " << path
                << " is not a Standard MIDI File (it needs an \"MThd\" header of length 6)\n";
        } else {
            err << MIDI2ClipImportError::invalidSignature().description() << "\n";
        }
        return std::nullopt;
    }
    return std::move(data).value();
}

int writeOutput(const std::string& path, ByteView data, std::ostream& err) {
    if (const auto written = writeFileAtomically(path, data); !written) {
        err << "parvel-tool: cannot write " << path << ": " << written.error().description << "\n";
        return exitFailure;
    }
    return exitSuccess;
}

int info(const std::vector<std::string>& operands, std::ostream& out, std::ostream&) {
    // The companion is only summarised and the duration comes from the analysis: one walk less each.
    const auto outcome =
        ParvelFileLoader::load(operands[0], {}, {.companion = ParvelCompanionMode::summaryOnly});
    if (const auto* loaded = std::get_if<ParvelLoadedFile>(&outcome)) {
        const auto duration = songDuration(loaded->playbackData, loaded->info);
        out << loadedFileJson(*loaded, duration ? std::optional<double>(duration->value) : std::nullopt)
            << "\n";
        return exitSuccess;
    }
    out << loadErrorJson(std::get<ParvelLoadError>(outcome)) << "\n";
    return exitFailure;
}

int smfToClip(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    const auto input = readInput(operands[0], InputKind::smf, err);
    if (!input) {
        return exitFailure;
    }
    const MIDI2ClipBuild built = MIDI2ClipBuilder::buildWithSummary(*input);
    if (const int status = writeOutput(operands[1], built.clip, err); status != exitSuccess) {
        return status;
    }
    out << buildSummaryJson(built.summary) << "\n";
    return exitSuccess;
}

int clipToSMF(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err) {
    const auto input = readInput(operands[0], InputKind::clip, err);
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
    const auto input = readInput(operands[0], InputKind::smf, err);
    if (!input) {
        return exitFailure;
    }
    return writeOutput(operands[1], MIDILoudnessProcessor::boostedDrumsAndBass(*input), err);
}

std::optional<int> parseSampleRate(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 8000 || value > 96000) {
        return std::nullopt;
    }
    return value;
}

// Why OUT cannot take the render of IN, checked before anything is loaded: anything but a regular
// file (a folder, a device, a FIFO, a link), IN itself, or in a folder that does not exist.
std::optional<std::string> renderTargetProblem(const std::string& in, const std::string& out) {
    namespace fs = std::filesystem;
    if (const auto problem = unreplaceableTarget(out)) {
        return out + " is " + *problem;
    }
    std::error_code error;
    if (fs::exists(out, error) && fs::equivalent(in, out, error)) {
        return out + " is the input file";
    }
    const fs::path folder = fs::path(out).has_parent_path() ? fs::path(out).parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error)) {
        return "the folder " + folder.string() + " does not exist";
    }
    return std::nullopt;
}

int render(const std::vector<std::string>& operands, const std::map<std::string, std::string>& options,
           const std::atomic<bool>* cancel, std::ostream& out, std::ostream& err) {
    RenderOptions renderOptions;
    renderOptions.cancel = cancel;
    if (const auto found = options.find("--soundfont"); found != options.end()) {
        renderOptions.soundFontPath = found->second;
    }
    if (const auto found = options.find("--sample-rate"); found != options.end()) {
        const auto rate = parseSampleRate(found->second);
        if (!rate) {
            err << "parvel-tool: --sample-rate takes a whole number of hertz from 8000 to 96000\n";
            return exitUsage;
        }
        renderOptions.sampleRate = SampleRate{*rate};
    }
    if (const auto problem = renderTargetProblem(operands[0], operands[1])) {
        err << "parvel-tool: cannot render to " << operands[1] << ": " << *problem << "\n";
        return exitFailure;
    }
    auto outcome = ParvelFileLoader::load(operands[0], {}, {.companion = ParvelCompanionMode::none});
    if (const auto* error = std::get_if<ParvelLoadError>(&outcome)) {
        err << "parvel-tool: " << error->diagnosticDescription() << "\n";
        return exitFailure;
    }
    const auto& file = std::get<ParvelLoadedFile>(outcome);
    RenderProgress progress;
    if (::isatty(STDERR_FILENO)) {
        progress = [last = -1](double fraction) mutable {
            const int percent = static_cast<int>(fraction * 100.0);
            if (percent != last) {
                last = percent;
                std::fprintf(stderr, "\rrendering %3d%%", percent);
                std::fflush(stderr);
            }
        };
    }
    const auto rendered = renderToWav(file.playbackData, operands[1], renderOptions, progress);
    if (progress) {
        std::fprintf(stderr, "\n");
    }
    if (!rendered) {
        err << "parvel-tool: cannot render " << file.fileName << ": " << rendered.error().description << "\n";
        return exitFailure;
    }
    out << "rendered " << file.fileName << ": " << decimalText(rendered->songDuration.value) << " s of song, "
        << rendered->frames.count << " frames at " << renderOptions.sampleRate.hertz << " Hz with "
        << rendered->soundFontPath << "\n";
    return exitSuccess;
}

const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table{
        {"info", {1, {}, info}},
        {"smf-to-clip", {2, {}, smfToClip}},
        {"clip-to-smf", {2, {}, clipToSMF}},
        {"loud", {2, {}, loud}},
        {"render", {2, {"--soundfont", "--sample-rate"}, {}}},
    };
    return table;
}

} // namespace

std::string toolUsage() {
    return "usage: parvel-tool COMMAND ARGUMENTS\n"
           "\n"
           "  info FILE              load FILE (Standard MIDI File or MIDI 2.0 clip) and print its analysis "
           "as JSON\n"
           "  smf-to-clip IN OUT     write the MIDI 2.0 clip built from the Standard MIDI File IN\n"
           "  clip-to-smf IN OUT     write the Standard MIDI File imported from the MIDI 2.0 clip IN\n"
           "  loud IN OUT            write IN with every drum and bass note at full velocity\n"
           "  render IN OUT.wav [--soundfont PATH] [--sample-rate N]\n"
           "                         render IN to a 16-bit stereo WAV file, faster than real time\n"
           "  play FILE [--loud]     play FILE in the terminal: space play/pause, s stop, 0 return to zero,\n"
           "                         left/right seek 5 s, l loudness (from the next play), q quit\n"
           "  --help                 show this text\n"
           "\n"
           "Exit status: 0 success, 1 failure (bad or unreadable input), 2 wrong arguments.\n"
           "OUT is written only on success, through a temporary file.\n";
}

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
            const std::atomic<bool>* cancel) {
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
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;
    const auto& command = found->second;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            out << toolUsage();
            return exitSuccess;
        }
        if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
            const bool known = std::find(command.valueOptions.begin(), command.valueOptions.end(),
                                         argument) != command.valueOptions.end();
            if (!known || i + 1 >= arguments.size()) {
                err << "parvel-tool: " << (known ? "missing value for " : "unknown option ") << argument
                    << "\n\n"
                    << toolUsage();
                return exitUsage;
            }
            options[argument] = arguments[++i];
            continue;
        }
        operands.push_back(argument);
    }
    if (operands.size() != command.operandCount) {
        err << "parvel-tool: " << arguments[0] << " takes " << command.operandCount << " argument"
            << (command.operandCount == 1 ? "" : "s") << "\n\n"
            << toolUsage();
        return exitUsage;
    }
    if (arguments[0] == "render") {
        return render(operands, options, cancel, out, err);
    }
    return command.run(operands, out, err);
}

} // namespace parvel
