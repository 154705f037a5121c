#include "tool/TerminalPlayer.h"

#include "loader/ParvelFileLoader.h"
#include "playback/MIDIPlayerController.h"
#include "playback/ParvelPlaybackState.h"
#include "playback/ParvelTransportCoordinator.h"
#include "playback/ParvelTransportDisplay.h"
#include "playback/PlaybackTimeText.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace parvel {
namespace {

constexpr const char* context = "parvel-tool play";
constexpr double seekStep = 5.0;

// Single keys without echo while the player runs; the terminal is restored on every way out.
class RawTerminal {
public:
    RawTerminal() {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved()) != 0) {
            return;
        }
        active() = true;
        termios raw = saved();
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(sig, [](int s) {
                restore();
                std::signal(s, SIG_DFL);
                std::raise(s);
            });
        }
    }
    ~RawTerminal() { restore(); }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    static void restore() {
        if (active()) {
            ::tcsetattr(STDIN_FILENO, TCSANOW, &saved());
            active() = false;
        }
    }

private:
    static termios& saved() {
        static termios state{};
        return state;
    }
    static bool& active() {
        static bool flag = false;
        return flag;
    }
};

enum class Key { none, playPause, stop, returnToZero, back, forward, loudness, quit };

// Turns terminal bytes into keys; arrows arrive as ESC [ C / ESC [ D.
class KeyDecoder {
public:
    Key feed(char c) {
        if (escape_ == 1) {
            escape_ = c == '[' ? 2 : 0;
            return Key::none;
        }
        if (escape_ == 2) {
            escape_ = 0;
            return c == 'C' ? Key::forward : c == 'D' ? Key::back : Key::none;
        }
        switch (c) {
        case '\x1b':
            escape_ = 1;
            return Key::none;
        case ' ':
            return Key::playPause;
        case 's':
        case 'S':
            return Key::stop;
        case '0':
            return Key::returnToZero;
        case 'l':
        case 'L':
            return Key::loudness;
        case 'q':
        case 'Q':
            return Key::quit;
        default:
            return Key::none;
        }
    }

private:
    int escape_ = 0;
};

const char* modeText(PlaybackMode mode) {
    switch (mode) {
    case PlaybackMode::idle:
        return "Stopped";
    case PlaybackMode::playing:
        return "Playing";
    case PlaybackMode::paused:
        return "Paused ";
    }
    return "";
}

// The terminal's counter line is the display of the transport coordinator.
class TerminalSession : private ParvelTransportDisplay {
public:
    TerminalSession(ParvelLoadedFile file, bool loud, std::shared_ptr<MIDIFilePlayerFactory> factory)
        : file_(std::move(file)), loud_(loud), controller_(std::move(factory)),
          transport_(controller_, state_, *this), interactive_(::isatty(STDIN_FILENO)),
          drawsCounter_(::isatty(STDOUT_FILENO)) {}

    int run() {
        // The counter line draws the mode kept here, so it is kept before the coordinator hears of it; a
        // run without keys ends with the song once the line shows the end.
        QObject::connect(
            &controller_, &MIDIPlayerController::stateChange, &controller_, [this](PlaybackMode mode) {
                songEnded_ = mode_ == PlaybackMode::playing && mode == PlaybackMode::idle && !stopping_;
                mode_ = mode;
            });
        transport_.wirePlayer();
        QObject::connect(&controller_, &MIDIPlayerController::stateChange, &controller_, [this] {
            if (std::exchange(songEnded_, false) && !interactive_) {
                quit();
            }
        });

        // The song's bytes and companions move to the playback state, which the player reads.
        state_.replaceLoadedMIDI(std::move(file_.playbackData));
        if (file_.importedMIDI2ClipData) {
            state_.cacheImportedMIDI2ClipCompanion(std::move(*file_.importedMIDI2ClipData));
        } else if (file_.midi2ClipCompanionSummary) {
            state_.cacheGeneratedMIDI2ClipCompanion(std::move(file_.midi2ClipCompanionData),
                                                    *file_.midi2ClipCompanionSummary, false, context);
        }
        if (const auto loaded = controller_.load(*state_.originalMIDIData()); !loaded) {
            std::cerr << "parvel-tool: cannot play " << file_.fileName << ": " << loaded.error().description
                      << "\n";
            return 1;
        }
        status_ = file_.loadedStatus;
        transport_.updateLoudnessButton();
        if (loud_) {
            transport_.toggleLoudness();
        }
        printHeader();
        ready_ = true;
        draw();

        QSocketNotifier keys(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&keys, &QSocketNotifier::activated, [this, &keys] {
            char buffer[64];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                keys.setEnabled(false); // end of input: keep playing until the song ends
                return;
            }
            for (ssize_t i = 0; i < got; ++i) {
                handle(decoder_.feed(buffer[i]));
            }
        });
        transport_.playPause();
        const int status = QCoreApplication::exec();
        ready_ = false; // unloading reports an empty song; the counter keeps its last reading
        controller_.unload();
        if (drawsCounter_) {
            std::cout << "\n";
        }
        std::cout.flush();
        return status;
    }

private:
    void handle(Key key) {
        switch (key) {
        case Key::none:
            break;
        case Key::playPause:
            transport_.playPause();
            break;
        case Key::stop:
            stopping_ = true;
            transport_.stop();
            stopping_ = false;
            break;
        case Key::returnToZero:
            transport_.rtz();
            break;
        case Key::back:
            controller_.seek(controller_.position() - seekStep);
            break;
        case Key::forward:
            controller_.seek(controller_.position() + seekStep);
            break;
        case Key::loudness:
            // Unlike the window's button, the key works while playing too; either way the switch takes
            // effect at the next play.
            transport_.toggleLoudness();
            break;
        case Key::quit:
            quit();
            break;
        }
    }

    // ParvelTransportDisplay: the counter, the song's length, the mode and the status word.
    void setStatusText(std::string_view text) override {
        status_ = text;
        draw();
    }
    void setCounterText(std::string_view text) override {
        counter_ = text;
        draw();
    }
    void setProgressText(std::string_view) override {}
    void setTimeline(double, double duration) override { duration_ = duration; }
    void setTimelineDuration(double duration) override { duration_ = duration; }
    void setTrackBarsProgress(double) override {}
    void setPlayPauseTitle(std::string_view) override { draw(); }
    void setActivityAnimating(bool) override {}
    void setLoudnessTitle(std::string_view) override {}
    void setLoudnessEnabled(bool) override {}
    void soundAlert() override {
        if (drawsCounter_) {
            std::cout << '\a' << std::flush;
        }
    }

    void quit() {
        stopping_ = true;
        QCoreApplication::quit();
    }

    void printHeader() const {
        std::cout << file_.fileName << " — " << file_.loadedStatus << ", length "
                  << playbackTimeText(duration_) << "\n";
        if (interactive_) {
            std::cout << "space play/pause   s stop   0 return to zero   \u2190/\u2192 seek 5 s   l loudness "
                         "  q quit\n";
        }
        std::cout.flush();
    }

    void draw() {
        if (!ready_) {
            return;
        }
        if (drawsCounter_) {
            std::string status = status_;
            status.resize(std::max<std::size_t>(status.size(), 16), ' ');
            std::cout << "\r" << counter_ << " / " << playbackTimeText(duration_) << "  " << modeText(mode_)
                      << "  " << status << std::flush;
        } else if (mode_ != lastPrintedMode_) {
            std::cout << counter_ << " " << modeText(mode_) << "\n" << std::flush;
            lastPrintedMode_ = mode_;
        }
    }

    ParvelLoadedFile file_;
    const bool loud_;
    ParvelPlaybackState state_;
    MIDIPlayerController controller_;
    ParvelTransportCoordinator transport_;
    KeyDecoder decoder_;
    const bool interactive_;
    const bool drawsCounter_;
    PlaybackMode mode_ = PlaybackMode::idle;
    std::optional<PlaybackMode> lastPrintedMode_;
    std::string counter_ = playbackTimeText(0);
    std::string status_;
    double duration_ = 0;
    bool stopping_ = false;
    // The mode just reported ends a song that played to its end.
    bool songEnded_ = false;
    bool ready_ = false;
};

} // namespace

int runTerminalPlayer(const TerminalPlayerOptions& options, std::shared_ptr<MIDIFilePlayerFactory> factory) {
    auto outcome = ParvelFileLoader::load(options.file);
    if (auto* error = std::get_if<ParvelLoadError>(&outcome)) {
        std::cerr << "parvel-tool: " << error->diagnosticDescription() << "\n";
        return 1;
    }
    RawTerminal terminal;
    TerminalSession session(std::get<ParvelLoadedFile>(std::move(outcome)), options.loud, std::move(factory));
    return session.run();
}

} // namespace parvel
