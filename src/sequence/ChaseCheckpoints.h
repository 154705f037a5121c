#pragma once

#include "sequence/ChannelState.h"
#include "sequence/SongEvent.h"

#include <cstddef>
#include <span>
#include <vector>

namespace parvel {

// The chased state at every `stride`-th event of a song, made once when the song is sequenced, so that
// the state before any event costs at most `stride` event steps instead of a walk from the start.
class ChaseCheckpoints {
public:
    static constexpr std::size_t defaultStride = 8192;

    ChaseCheckpoints() = default;
    explicit ChaseCheckpoints(std::span<const SongEvent> events, std::size_t stride = defaultStride);

    // The same as chaseState(events.first(end)); `events` must be the ones these checkpoints were made of.
    ChasedState stateBefore(std::span<const SongEvent> events, std::size_t end) const;

private:
    struct Checkpoint {
        ChannelStates channels;
        std::size_t sysexFrom = 0; // the first event after the last system reset before the checkpoint
    };

    std::size_t stride_ = defaultStride;
    std::vector<Checkpoint> checkpoints_;  // the one at index k holds the state before event k * stride_
    std::vector<std::size_t> sysexEvents_; // indices of every system-exclusive event, in order
};

} // namespace parvel
