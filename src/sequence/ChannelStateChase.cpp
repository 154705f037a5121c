#include "sequence/ChannelStateChase.h"

#include "sequence/SynthInputPolicy.h"

#include <algorithm>

namespace parvel {

namespace {

using Kind = ChannelState::ParameterKind;

constexpr std::uint8_t bankSelectMSB = 0;
constexpr std::uint8_t dataEntryMSB = 6;
constexpr std::uint8_t bankSelectLSB = 32;
constexpr std::uint8_t dataEntryLSB = 38;
constexpr std::uint8_t dataIncrement = 96;
constexpr std::uint8_t dataDecrement = 97;
constexpr std::uint8_t nrpnLSB = 98;
constexpr std::uint8_t nrpnMSB = 99;
constexpr std::uint8_t rpnLSB = 100;
constexpr std::uint8_t rpnMSB = 101;
constexpr std::uint8_t resetAllControllers = 121;
constexpr std::uint16_t nullParameter = 0x3FFF;
constexpr std::uint16_t rpnFineTuning = 1;
constexpr std::uint16_t rpnCoarseTuning = 2;

// Kept by "Reset All Controllers" (MIDI RP-015): bank, volume, pan, balance, sound controllers 70-79
// and effect depths 91-95.
bool survivesControllerReset(int controller) {
    return controller == 0 || controller == 32 || controller == 7 || controller == 39 || controller == 10 ||
           controller == 42 || controller == 8 || controller == 40 ||
           (controller >= 70 && controller <= 79) || (controller >= 91 && controller <= 95);
}

// Sent through their own paths by restoringMessages.
bool isRestoredSeparately(int controller) {
    return controller == bankSelectMSB || controller == bankSelectLSB || controller == dataEntryMSB ||
           controller == dataEntryLSB || (controller >= dataIncrement && controller <= rpnMSB);
}

std::uint16_t selectedNumber(const ChannelState& state, Kind kind) {
    const int msbController = kind == Kind::registered ? rpnMSB : nrpnMSB;
    const int lsbController = kind == Kind::registered ? rpnLSB : nrpnLSB;
    const auto part = [&](int controller) {
        const std::int16_t value = state.controllers[static_cast<std::size_t>(controller)];
        return value == ChannelState::unset ? 127 : value;
    };
    return static_cast<std::uint16_t>(part(msbController) << 7 | part(lsbController));
}

ChannelState::ParameterValue* selectedParameter(ChannelState& state, bool create) {
    const Kind kind = state.selectedParameterKind;
    if (kind == Kind::none) {
        return nullptr;
    }
    const std::uint16_t number = selectedNumber(state, kind);
    if (number == nullParameter) {
        return nullptr;
    }
    auto found = std::find_if(state.parameters.begin(), state.parameters.end(),
                              [&](const auto& p) { return p.kind == kind && p.number == number; });
    if (found != state.parameters.end()) {
        return &*found;
    }
    if (!create) {
        return nullptr;
    }
    state.parameters.push_back({kind, number, 0, ChannelState::unset});
    return &state.parameters.back();
}

void resetControllers(ChannelState& state) {
    for (std::size_t controller = 0; controller < state.controllers.size(); ++controller) {
        if (!survivesControllerReset(static_cast<int>(controller))) {
            state.controllers[controller] = ChannelState::unset;
        }
    }
    state.pitchBend = ChannelState::unset;
    state.channelPressure = ChannelState::unset;
    state.selectedParameterKind = Kind::none;
    // The synthesizer keeps fine and coarse tuning and non-registered parameters as per-channel
    // generator offsets, which this reset clears; the bend range stays.
    std::erase_if(state.parameters, [](const ChannelState::ParameterValue& p) {
        return p.kind == Kind::nonRegistered || p.number == rpnFineTuning || p.number == rpnCoarseTuning;
    });
}

void applyController(ChannelState& state, std::uint8_t controller, std::uint8_t value) {
    if (controller == resetAllControllers) {
        resetControllers(state);
        return;
    }
    // Increment and decrement act on a parameter rather than hold a value; the synthesizer ignores them.
    if (!SynthInputPolicy::passesController(controller) || controller >= 120 || controller == dataIncrement ||
        controller == dataDecrement) {
        return;
    }
    if (controller == dataEntryMSB) {
        if (auto* parameter = selectedParameter(state, true)) {
            parameter->msb = value;
            parameter->lsb = state.controllers[dataEntryLSB];
        }
    } else if (controller == dataEntryLSB) {
        if (auto* parameter = selectedParameter(state, false)) {
            parameter->lsb = value;
        }
    } else if (controller == rpnMSB || controller == rpnLSB) {
        state.selectedParameterKind = Kind::registered;
    } else if (controller == nrpnMSB || controller == nrpnLSB) {
        state.selectedParameterKind = Kind::nonRegistered;
    }
    state.controllers[controller] = value;
}

void apply(ChannelState& state, const SongEvent& event) {
    switch (event.type()) {
    case 0xB0:
        applyController(state, event.data1(), event.data2());
        break;
    case 0xC0:
        state.program = event.data1();
        state.programBankMSB = state.controllers[bankSelectMSB];
        state.programBankLSB = state.controllers[bankSelectLSB];
        break;
    case 0xD0:
        state.channelPressure = event.data1();
        break;
    case 0xE0:
        state.pitchBend = static_cast<std::int16_t>(event.data2() << 7 | event.data1());
        break;
    default: // notes and key pressure belong to notes, which are not chased
        break;
    }
}

void appendController(std::vector<ShortMessage>& out, int channel, int controller, int value) {
    out.push_back({static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(controller),
                   static_cast<std::uint8_t>(value)});
}

void appendSelection(std::vector<ShortMessage>& out, int channel, const ChannelState& state, Kind kind) {
    const int msbController = kind == Kind::registered ? rpnMSB : nrpnMSB;
    const int lsbController = kind == Kind::registered ? rpnLSB : nrpnLSB;
    for (int controller : {msbController, lsbController}) {
        const std::int16_t value = state.controllers[static_cast<std::size_t>(controller)];
        appendController(out, channel, controller, value == ChannelState::unset ? 127 : value);
    }
}

void appendChannel(std::vector<ShortMessage>& out, int channel, const ChannelState& state) {
    const auto& cc = state.controllers;
    if (state.program != ChannelState::unset) {
        if (state.programBankMSB != ChannelState::unset) {
            appendController(out, channel, bankSelectMSB, state.programBankMSB);
        }
        if (state.programBankLSB != ChannelState::unset) {
            appendController(out, channel, bankSelectLSB, state.programBankLSB);
        }
        out.push_back(
            {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(state.program), 0});
    }
    // A bank selected after the program change waits for the next one.
    if (cc[bankSelectMSB] != ChannelState::unset &&
        (state.program == ChannelState::unset || cc[bankSelectMSB] != state.programBankMSB)) {
        appendController(out, channel, bankSelectMSB, cc[bankSelectMSB]);
    }
    if (cc[bankSelectLSB] != ChannelState::unset &&
        (state.program == ChannelState::unset || cc[bankSelectLSB] != state.programBankLSB)) {
        appendController(out, channel, bankSelectLSB, cc[bankSelectLSB]);
    }
    for (int controller = 0; controller < 120; ++controller) {
        const std::int16_t value = cc[static_cast<std::size_t>(controller)];
        if (value != ChannelState::unset && !isRestoredSeparately(controller)) {
            appendController(out, channel, controller, value);
        }
    }
    bool sentLSB = false;
    if (!state.parameters.empty() || state.selectedParameterKind != Kind::none) {
        for (const ChannelState::ParameterValue& parameter : state.parameters) {
            const bool registered = parameter.kind == Kind::registered;
            appendController(out, channel, registered ? rpnMSB : nrpnMSB, parameter.number >> 7);
            appendController(out, channel, registered ? rpnLSB : nrpnLSB, parameter.number & 0x7F);
            if (parameter.lsb != ChannelState::unset) {
                appendController(out, channel, dataEntryLSB, parameter.lsb);
                sentLSB = true;
            }
            appendController(out, channel, dataEntryMSB, parameter.msb);
        }
        // The selection the song left is restored last, so its later data entry lands where it did.
        const Kind last =
            state.selectedParameterKind == Kind::nonRegistered ? Kind::nonRegistered : Kind::registered;
        appendSelection(out, channel, state,
                        last == Kind::registered ? Kind::nonRegistered : Kind::registered);
        appendSelection(out, channel, state, last);
    }
    // The next data entry without its own LSB takes the one left here.
    if (cc[dataEntryLSB] != ChannelState::unset || sentLSB) {
        appendController(out, channel, dataEntryLSB,
                         cc[dataEntryLSB] == ChannelState::unset ? 0 : cc[dataEntryLSB]);
    }
    if (state.pitchBend != ChannelState::unset) {
        out.push_back({static_cast<std::uint8_t>(0xE0 | channel),
                       static_cast<std::uint8_t>(state.pitchBend & 0x7F),
                       static_cast<std::uint8_t>(state.pitchBend >> 7)});
    }
    if (state.channelPressure != ChannelState::unset) {
        out.push_back(
            {static_cast<std::uint8_t>(0xD0 | channel), static_cast<std::uint8_t>(state.channelPressure), 0});
    }
}

} // namespace

ChasedState chaseState(std::span<const SongEvent> events) {
    ChasedState chased;
    continueChase(chased, events, 0);
    return chased;
}

void applyChannelEvent(ChannelState& state, const SongEvent& event) {
    apply(state, event);
}

void continueChase(ChasedState& chased, std::span<const SongEvent> events, std::size_t firstIndex) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::size_t index = firstIndex + i;
        const SongEvent& event = events[i];
        switch (event.kind()) {
        case SongEventKind::channel:
            apply(chased.channels[event.channel()], event);
            break;
        case SongEventKind::systemReset:
            chased = ChasedState{};
            break;
        case SongEventKind::systemExclusive:
            chased.sysexEvents.push_back(index);
            break;
        }
    }
}

std::vector<ShortMessage> restoringMessages(const ChannelStates& channels) {
    std::vector<ShortMessage> out;
    for (int channel = 0; channel < 16; ++channel) {
        appendChannel(out, channel, channels[static_cast<std::size_t>(channel)]);
    }
    return out;
}

ChasePlan chasePlan(const SequencedSong& song, Samples from) {
    ChasePlan plan;
    plan.from = from;
    plan.firstEvent = song.firstEventAtOrAfter(from);
    ChasedState chased = song.chasedStateBefore(plan.firstEvent);
    plan.sysexEvents = std::move(chased.sysexEvents);
    plan.channelMessages = restoringMessages(chased.channels);
    return plan;
}

} // namespace parvel
