#include "engine/Sequencer.h"

#include "engine/Synthesizer.h"

#include <algorithm>

namespace parvel {

namespace {

// Channel messages and system-exclusive messages as they are, resets as a plain system reset.
void sendEvent(Synthesizer& synth, const SequencedSong& song, std::size_t index) {
    const SongEvent& event = song.events()[index];
    switch (event.kind()) {
    case SongEventKind::channel:
        synth.send(ShortMessage{event.status(), event.data1(), event.data2()});
        break;
    case SongEventKind::systemExclusive:
        synth.sendSysex(song.sysexBody(index));
        break;
    case SongEventKind::systemReset:
        // Passing these on would switch the synthesizer's bank-select mode for good (and for the next
        // song too); a plain reset keeps every song on the same footing.
        synth.resetSystem();
        break;
    }
}

} // namespace

void Sequencer::start(const SequencedSong& song, const ChasePlan& plan) {
    synth_.resetSystem();
    const auto& events = song.events();
    for (std::size_t index : plan.sysexEvents) {
        if (index < events.size()) {
            sendEvent(synth_, song, index);
        }
    }
    for (const ShortMessage& message : plan.channelMessages) {
        synth_.send(message);
    }
    song_ = &song;
    next_ = std::min(plan.firstEvent, events.size());
    playhead_ = plan.from;
}

void Sequencer::stop() {
    if (!song_) {
        return;
    }
    synth_.releaseAllNotes();
    song_ = nullptr;
}

Sequencer::Rendered Sequencer::render(int frames, float* left, float* right) {
    Outcome outcome = Outcome::rendered;
    const std::int64_t block = synth_.blockFrames();
    const auto cancelled = [this] { return cancel_ && cancel_->load(std::memory_order_relaxed); };
    int done = 0;
    while (done < frames) {
        if (cancelled()) {
            return {Outcome::cancelled, done};
        }
        std::int64_t chunk = frames - done;
        if (song_) {
            const std::int64_t at = synth_.framesRendered();
            const auto& events = song_->events();
            // Only at a block start can what is sent still reach the frames rendered next.
            if (at % block == 0) {
                while (next_ < events.size() && events[next_].at() <= playhead_) {
                    if (cancelled()) {
                        return {Outcome::cancelled, done};
                    }
                    sendEvent(synth_, *song_, next_);
                    ++next_;
                }
                if (next_ == events.size() && playhead_ >= song_->endSample()) {
                    playhead_ = song_->endSample();
                    stop();
                    outcome = Outcome::reachedEnd;
                }
            }
            if (song_) {
                const Samples due = next_ < events.size() ? events[next_].at() : song_->endSample();
                // The block start at or after the due frame, in the synthesizer's frames.
                const std::int64_t dueAt = at + std::max<std::int64_t>((due - playhead_).count, 0);
                const std::int64_t blockStart = (dueAt + block - 1) / block * block;
                chunk = std::min(chunk, blockStart - at);
            }
        }
        synth_.render(static_cast<int>(chunk), left + done, right + done);
        if (song_) {
            playhead_ = playhead_ + Samples{chunk};
        }
        done += static_cast<int>(chunk);
    }
    return {outcome, done};
}

} // namespace parvel
