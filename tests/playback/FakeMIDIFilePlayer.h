#pragma once

#include "PlaybackTestSupport.h"
#include "base/MIDIFilePlayer.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parvel::testing {

class FakeMIDIFilePlayerFactory;

// A player whose clock the test moves by hand. Every command the controller gives it goes into the journal;
// reads (position, duration, isPlaying) do not.
class FakeMIDIFilePlayer : public MIDIFilePlayer {
public:
    FakeMIDIFilePlayer(std::vector<std::string>& journal, FakeMIDIFilePlayer*& handle, double duration)
        : journal_(journal), handle_(handle), duration_(duration) {
        handle_ = this;
    }
    ~FakeMIDIFilePlayer() override {
        journal_.push_back("player.destroyed");
        if (handle_ == this) {
            handle_ = nullptr;
        }
    }

    void prepareToPlay() override {
        ++prepareCount;
        journal_.push_back("player.prepareToPlay");
    }
    void play() override {
        playing = true;
        journal_.push_back("player.play");
    }
    void stop() override {
        playing = false;
        journal_.push_back("player.stop");
    }
    double currentPosition() const override { return position; }
    void setCurrentPosition(double seconds) override {
        position = seconds;
        journal_.push_back("player.setCurrentPosition(" + num(seconds) + ")");
    }
    double duration() const override { return duration_; }
    bool isPlaying() const override { return playing; }

    // The song has sounded to its last note.
    void playOut() {
        position = duration_;
        playing = false;
    }

    double position = 0;
    bool playing = false;
    int prepareCount = 0;

private:
    std::vector<std::string>& journal_;
    FakeMIDIFilePlayer*& handle_;
    double duration_;
};

class FakeMIDIFilePlayerFactory : public MIDIFilePlayerFactory {
public:
    explicit FakeMIDIFilePlayerFactory(std::vector<std::string>& journal) : journal_(journal) {}

    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError> makePlayer(ByteView smf) override {
        journal_.push_back("factory.makePlayer(" + std::to_string(smf.size()) + " bytes)");
        received.emplace_back(smf.begin(), smf.end());
        if (auto error = std::exchange(nextError, std::nullopt)) {
            return *error;
        }
        return std::unique_ptr<MIDIFilePlayer>(
            std::make_unique<FakeMIDIFilePlayer>(journal_, current, nextDuration));
    }

    // Records what was prepared, then makes the player as makePlayer does.
    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
    makePreparedPlayer(ByteView smf, const std::shared_ptr<const PreparedMIDIFile>& prepared) override {
        preparedReceived.push_back(prepared);
        return makePlayer(smf);
    }

    double nextDuration = 10;
    // Makes the next request fail with this error.
    std::optional<MIDIFilePlayerError> nextError;
    // The player the factory made last, while it lives.
    FakeMIDIFilePlayer* current = nullptr;
    std::vector<Bytes> received;
    std::vector<std::shared_ptr<const PreparedMIDIFile>> preparedReceived;

private:
    std::vector<std::string>& journal_;
};

} // namespace parvel::testing
