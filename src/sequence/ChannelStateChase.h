#pragma once

#include "sequence/ChannelState.h"
#include "sequence/SequencedSong.h"
#include "sequence/ShortMessage.h"
#include "sequence/SongTime.h"

#include <cstdint>
#include <span>
#include <vector>

namespace parvel {

// The state after all of `events`, starting from a system reset. Notes are not part of it.
ChasedState chaseState(std::span<const SongEvent> events);

// Applies `events` to `state`; the first of them has index `firstIndex` in the song.
void continueChase(ChasedState& state, std::span<const SongEvent> events, std::size_t firstIndex);

// What one channel message does to its channel's state (notes and key pressure do nothing).
void applyChannelEvent(ChannelState& state, const SongEvent& event);

// The channel messages that bring a freshly reset synthesizer to `channels`: per channel the bank and
// program, the other controllers, the parameters from data entry with the final parameter selection,
// then pitch bend and channel pressure.
std::vector<ShortMessage> restoringMessages(const ChannelStates& channels);

// How to enter a song at `from`: resend the system-exclusive events, then the channel messages, then
// play from `firstEvent` (the first event at or after `from`, so notes exactly there sound).
struct ChasePlan {
    Samples from;
    std::size_t firstEvent = 0;
    std::vector<std::size_t> sysexEvents;
    std::vector<ShortMessage> channelMessages;
};

ChasePlan chasePlan(const SequencedSong& song, Samples from);

} // namespace parvel
