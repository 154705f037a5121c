#include "sequence/ChaseCheckpoints.h"

#include "sequence/ChannelStateChase.h"

#include <algorithm>

namespace parvel {

ChaseCheckpoints::ChaseCheckpoints(std::span<const SongEvent> events, std::size_t stride)
    : stride_(std::max<std::size_t>(stride, 1)) {
    Checkpoint running;
    for (std::size_t index = 0; index < events.size(); ++index) {
        if (index % stride_ == 0) {
            checkpoints_.push_back(running);
        }
        const SongEvent& event = events[index];
        switch (event.kind()) {
        case SongEventKind::channel:
            applyChannelEvent(running.channels[event.channel()], event);
            break;
        case SongEventKind::systemReset:
            running = Checkpoint{};
            running.sysexFrom = index + 1;
            break;
        case SongEventKind::systemExclusive:
            sysexEvents_.push_back(index);
            break;
        }
    }
}

ChasedState ChaseCheckpoints::stateBefore(std::span<const SongEvent> events, std::size_t end) const {
    end = std::min(end, events.size());
    ChasedState state;
    std::size_t from = 0;
    if (!checkpoints_.empty()) {
        const std::size_t nearest = std::min(end / stride_, checkpoints_.size() - 1);
        const Checkpoint& checkpoint = checkpoints_[nearest];
        from = nearest * stride_;
        state.channels = checkpoint.channels;
        const auto first = std::lower_bound(sysexEvents_.begin(), sysexEvents_.end(), checkpoint.sysexFrom);
        const auto last = std::lower_bound(first, sysexEvents_.end(), from);
        state.sysexEvents.assign(first, last);
    }
    continueChase(state, events.subspan(from, end - from), from);
    return state;
}

} // namespace parvel
