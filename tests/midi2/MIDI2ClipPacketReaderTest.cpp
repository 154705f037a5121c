#include "midi2/MIDI2ClipImporter.h"

#include "ClipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace parvel {
namespace {

using cliptest::clipOf;
using cliptest::hex;
using MIDI2ClipImporter::parsePackets;

std::vector<std::vector<std::uint32_t>> framed(const std::vector<UMPPacket>& packets) {
    std::vector<std::vector<std::uint32_t>> result;
    for (const auto& p : packets) {
        result.emplace_back(p.words().begin(), p.words().end());
    }
    return result;
}

TEST(MIDI2ClipPacketReader, ErrorTextsAndCaseNames) {
    struct Case {
        MIDI2ClipImportError error;
        const char* caseName;
        const char* description;
    };
    const Case cases[] = {
        {MIDI2ClipImportError::truncatedPacket(0xF, 4, 1), "truncatedPacket",
         "UMP type 0xF expected 4 word(s), only 1 remain."},
        {MIDI2ClipImportError::truncatedPacket(0x4, 2, 1), "truncatedPacket",
         "UMP type 0x4 expected 2 word(s), only 1 remain."},
        {MIDI2ClipImportError::truncatedPacket(0x0, 4, 3), "truncatedPacket",
         "UMP type 0x0 expected 4 word(s), only 3 remain."},
        {MIDI2ClipImportError::unsupportedMIDI2ChannelVoiceStatus(0x25), "unsupportedMIDI2ChannelVoiceStatus",
         "MIDI 2.0 Channel Voice status 0x25 is not down-converted yet."},
        {MIDI2ClipImportError::unsupportedMIDI2ChannelVoiceStatus(0x0A), "unsupportedMIDI2ChannelVoiceStatus",
         "MIDI 2.0 Channel Voice status 0x0A is not down-converted yet."},
        {MIDI2ClipImportError::invalidSignature(), "invalidSignature",
         "MIDI 2.0 clip data is missing the SMF2CLIP signature."},
        {MIDI2ClipImportError::unalignedPayload(), "unalignedPayload",
         "MIDI 2.0 clip payload is not aligned to 32-bit UMP words."},
        {MIDI2ClipImportError::tickOverflow(), "tickOverflow",
         "MIDI 2.0 clip delta clockstamp timing overflowed."},
        {MIDI2ClipImportError::noPlayableEvents(), "noPlayableEvents",
         "MIDI 2.0 clip did not contain playable channel voice events."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caseName);
        EXPECT_EQ(c.error.caseName(), c.caseName);
        EXPECT_EQ(c.error.description(), c.description);
    }
}

TEST(MIDI2ClipPacketReader, SignatureRecognition) {
    const Bytes signature{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'};
    EXPECT_EQ(Bytes(MIDI2ClipImporter::signature().begin(), MIDI2ClipImporter::signature().end()), signature);
    EXPECT_TRUE(MIDI2ClipImporter::isMIDI2Clip(signature));
    EXPECT_TRUE(MIDI2ClipImporter::isMIDI2Clip(clipOf({0x12345678})));
    EXPECT_FALSE(MIDI2ClipImporter::isMIDI2Clip(Bytes(signature.begin(), signature.begin() + 7)));
    EXPECT_FALSE(MIDI2ClipImporter::isMIDI2Clip(Bytes{}));
    // Every single-byte change of the signature, letter case included, is refused.
    for (std::size_t i = 0; i < signature.size(); ++i) {
        for (int delta : {1, 0x20, 0x80}) {
            Bytes changed = clipOf({0x20903C64});
            changed[i] = static_cast<std::uint8_t>(changed[i] ^ delta);
            SCOPED_TRACE(hex(changed));
            EXPECT_FALSE(MIDI2ClipImporter::isMIDI2Clip(changed));
            ASSERT_FALSE(parsePackets(changed));
            EXPECT_EQ(parsePackets(changed).error(), MIDI2ClipImportError::invalidSignature());
        }
    }
}

TEST(MIDI2ClipPacketReader, ContainerFailuresInCheckOrder) {
    struct Case {
        const char* name;
        Bytes data;
        MIDI2ClipImportError error;
    };
    const Bytes signature{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'};
    auto withTail = [&](const Bytes& tail) {
        Bytes data(signature.size() + tail.size());
        std::copy(signature.begin(), signature.end(), data.begin());
        std::copy(tail.begin(), tail.end(), data.begin() + static_cast<std::ptrdiff_t>(signature.size()));
        return data;
    };
    const Case cases[] = {
        {"Empty", {}, MIDI2ClipImportError::invalidSignature()},
        {"SevenBytes", Bytes(signature.begin(), signature.begin() + 7),
         MIDI2ClipImportError::invalidSignature()},
        // Unaligned and without signature: the signature is checked first.
        {"LowerCaseAndUnaligned",
         {'s', 'm', 'f', '2', 'c', 'l', 'i', 'p', 0},
         MIDI2ClipImportError::invalidSignature()},
        {"TwoExtraBytes", withTail({0, 0}), MIDI2ClipImportError::unalignedPayload()},
        {"SixExtraBytes", withTail({0, 0, 0, 0, 0, 0}), MIDI2ClipImportError::unalignedPayload()},
        // Unaligned and truncated: alignment is checked before framing.
        {"TruncatedAndUnaligned", withTail({0xF0, 0x21, 0, 0, 0}), MIDI2ClipImportError::unalignedPayload()},
        {"EndOfClipAlone", clipOf({0xF0210000}), MIDI2ClipImportError::truncatedPacket(0xF, 4, 1)},
        {"HalfAMIDI2Message", clipOf({0x40903C00}), MIDI2ClipImportError::truncatedPacket(0x4, 2, 1)},
        {"TruncatedAfterWholePackets", clipOf({0x00400000, 0x20903C64, 0x50000000, 0, 0}),
         MIDI2ClipImportError::truncatedPacket(0x5, 4, 3)},
        {"ReservedThreeWordType", clipOf({0xB0000000, 0}), MIDI2ClipImportError::truncatedPacket(0xB, 3, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + hex(c.data));
        const auto packets = parsePackets(c.data);
        ASSERT_FALSE(packets);
        EXPECT_EQ(packets.error(), c.error);
        const auto imported = MIDI2ClipImporter::importPlayableSMF(c.data);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error(), c.error);
    }
}

TEST(MIDI2ClipPacketReader, SignatureAloneIsAnEmptyPacketList) {
    const auto packets = parsePackets(clipOf({}));
    ASSERT_TRUE(packets);
    EXPECT_TRUE(packets->empty());
}

TEST(MIDI2ClipPacketReader, EveryMessageTypeIsFramedByTheSizeTable) {
    const int expected[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    for (std::uint8_t type = 0; type < 16; ++type) {
        SCOPED_TRACE(int(type));
        ASSERT_EQ(MIDI2ClipImporter::wordCount(type), expected[type]);
        // One packet of this type, its later words with a foreign type nibble, then a NOOP.
        std::vector<std::uint32_t> words{std::uint32_t{type} << 28 | 0x0123456u};
        for (int i = 1; i < expected[type]; ++i) {
            words.push_back(0xF0000000u + static_cast<std::uint32_t>(i));
        }
        const std::vector<std::uint32_t> first = words;
        words.push_back(0);
        const auto packets = parsePackets(clipOf(words));
        ASSERT_TRUE(packets);
        EXPECT_EQ(framed(packets.value()), (std::vector<std::vector<std::uint32_t>>{first, {0}}));

        // The same packet one word short.
        words.resize(static_cast<std::size_t>(expected[type]) - 1);
        if (!words.empty()) {
            const auto truncated = parsePackets(clipOf(words));
            ASSERT_FALSE(truncated);
            EXPECT_EQ(truncated.error(),
                      MIDI2ClipImportError::truncatedPacket(type, expected[type], expected[type] - 1));
        }
    }
}

TEST(MIDI2ClipPacketReader, PacketsKeepFileOrderAndWords) {
    const auto packets = parsePackets(clipOf(
        {0x00300060, 0xF0200000, 0, 0, 0, 0x41923C00, 0x80000000, 0x00400060, 0xD0100000, 0x02FAF080, 0, 0}));
    ASSERT_TRUE(packets);
    EXPECT_EQ(framed(packets.value()),
              (std::vector<std::vector<std::uint32_t>>{{0x00300060},
                                                       {0xF0200000, 0, 0, 0},
                                                       {0x41923C00, 0x80000000},
                                                       {0x00400060},
                                                       {0xD0100000, 0x02FAF080, 0, 0}}));
}

TEST(UMPPacket, AccessorsReadTheirBitsOfTheFirstWord) {
    UMPPacket p;
    p.storage = {0x4B9A3C7E, 1, 0, 0};
    p.wordCount = 2;
    EXPECT_EQ(p.messageType(), 0x4);
    EXPECT_EQ(p.group(), 0xB);
    EXPECT_EQ(p.status(), 0x9A);
    EXPECT_EQ(p.channel(), 0xA);
    EXPECT_EQ(p.byte3(), 0x3C);
    EXPECT_EQ(p.byte4(), 0x7E);

    p.storage[0] = 0x0A7BCDEF;
    EXPECT_EQ(p.utilityStatus(), 0x7);
    EXPECT_EQ(p.utilityData16(), 0xCDEF);
    EXPECT_EQ(p.utilityData20(), 0xBCDEFu);

    p.storage[0] = 0xD05B0102; // format 1, address 1, channel 0xB, bank 1, status 2
    EXPECT_EQ(p.flexDataFormat(), 1);
    EXPECT_EQ(p.flexDataAddress(), 1);
    EXPECT_EQ(p.flexDataStatusBank(), 1);
    EXPECT_EQ(p.flexDataStatus(), 2);
}

} // namespace
} // namespace parvel
