#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayer.h"
#include "playback/PlaybackMode.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <variant>

namespace parvel {

struct MIDIPlayerControllerTestAccess;

// A small transport over one MIDI file player: idle / playing / paused, a progress clock that runs only
// while playing, end-of-song detection and clamped seeking.
//
// Sends: stateChange, loaded, progress (below), each emitted inside the operation that causes it, so a
// direct connection runs before that operation returns; listeners run in the order they connected.
// Owns: the player the factory made and the progress clock; the factory is shared with whoever made it.
// Thread: main thread only, signals included; the clock's ticks come from the main thread's event loop.
class MIDIPlayerController : public QObject {
    Q_OBJECT

public:
    // Success carries nothing; a player the factory could not make is passed on unchanged.
    using LoadResult = Expected<std::monostate, MIDIFilePlayerError>;

    static constexpr std::chrono::milliseconds progressClockInterval{50};
    // The end is reached at a position of at least max(duration - endTolerance, 0).
    static constexpr double endTolerance = 0.02;

    explicit MIDIPlayerController(std::shared_ptr<MIDIFilePlayerFactory> factory);
    ~MIDIPlayerController() override;
    MIDIPlayerController(const MIDIPlayerController&) = delete;
    MIDIPlayerController& operator=(const MIDIPlayerController&) = delete;

    PlaybackMode mode() const { return mode_; }
    // 0 without a loaded song.
    double duration() const;
    double position() const;
    bool hasLoadedSong() const { return player_ != nullptr; }

    // Both load at the position (clamped to the song) with mode idle, the player made from `prepared`
    // when the factory prepared it of `data`. On failure the previous player stays, stopped, the mode is
    // unchanged and nothing is sent.
    LoadResult load(ByteView data, const std::shared_ptr<const PreparedMIDIFile>& prepared = nullptr);
    LoadResult reloadForPlayback(ByteView data, double position,
                                 const std::shared_ptr<const PreparedMIDIFile>& prepared = nullptr);

    void togglePlayPause();
    void play();
    void pause();
    void stop();
    // Return to zero; the mode is kept.
    void rtz();
    // Clamped to [0, duration]; the mode is kept.
    void seek(double seconds);
    void unload();

signals:
    // Every assignment of the mode, also of an unchanged value.
    void stateChange(parvel::PlaybackMode mode);
    // The song's length in seconds after a load; 0 after unload().
    void loaded(double duration);
    // Seconds, both: after a load, a pause, a stop, a return to zero, a seek, an unload, and at every
    // tick of the clock while playing.
    void progress(double position, double duration);

private:
    friend struct MIDIPlayerControllerTestAccess;

    LoadResult load(ByteView data, const std::shared_ptr<const PreparedMIDIFile>& prepared, double position,
                    PlaybackMode modeAfterLoad);
    void setMode(PlaybackMode mode);
    void reportProgress(double position, double duration);
    void reportLoaded(double duration);
    bool hasReachedEnd() const;
    void startTimer();
    void stopTimer();
    void tick();
    void finishPlaybackIfNeeded();

    std::shared_ptr<MIDIFilePlayerFactory> factory_;
    std::unique_ptr<MIDIFilePlayer> player_;
    PlaybackMode mode_ = PlaybackMode::idle;
    // The clock exists exactly while it is active: it repeats until stopTimer().
    QTimer timer_;
};

} // namespace parvel
