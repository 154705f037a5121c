#include "midi/SMFWriter.h"

#include "midi/SMFMetaEvent.h"
#include "midi/SMFTrackEventWalker.h"

#include <gtest/gtest.h>

#include <vector>

namespace parvel {
namespace {

TEST(SMFTrackWriter, SortsByTickThenOrderAndEndsAtTheLaterOfLastEventAndEnd) {
    SMFTrackWriter writer;
    writer.add(96, {0x80, 60, 0}, 1);
    writer.add(0, {0x90, 60, 100});
    writer.add(96, {0x90, 62, 100}, 1);
    writer.add(96, {0x80, 64, 0}, 0);
    writer.endAt(200);
    EXPECT_EQ(writer.body(), (Bytes{0x00, 0x90, 60,   100,  0x60, 0x80, 64,   0,    0x00, 0x80,
                                    60,   0,    0x00, 0x90, 62,   100,  0x68, 0xFF, 0x2F, 0x00}));

    SMFTrackWriter early;
    early.add(10, {0xC0, 5});
    early.endAt(4);
    EXPECT_EQ(early.body(), (Bytes{0x0A, 0xC0, 5, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(SMFTrackWriter, RunningStatusDropsRepeatedChannelStatusUntilAMetaEvent) {
    SMFTrackWriter writer(SMFTrackWriter::RunningStatus::on);
    writer.add(0, {0x90, 60, 100});
    writer.add(0, {0x90, 60, 0});
    writer.meta(0, SMFMetaType::text, Bytes{'x'});
    writer.add(0, {0x90, 62, 100});
    writer.add(0, {0x91, 62, 100});
    EXPECT_EQ(writer.body(), (Bytes{0x00, 0x90, 60, 100, 0x00, 60,   0,  0x00, 0xFF, 0x01, 0x01, 'x',
                                    0x00, 0x90, 62, 100, 0x00, 0x91, 62, 100,  0x00, 0xFF, 0x2F, 0x00}));
}

TEST(SMFWriter, AFileReadsBackAsItsHeaderAndTracks) {
    SMFTrackWriter track;
    track.meta(0, SMFMetaType::setTempo, SMFWriter::tempoPayload(0x07A120));
    const std::vector<Bytes> bodies{track.body(), Bytes{0x00, 0xFF, 0x2F, 0x00}};
    const Bytes file = SMFWriter::file(SMFHeader{1, 2, 480}, bodies);

    const auto header = SMFHeader::read(file);
    ASSERT_TRUE(header.hasValue());
    EXPECT_EQ(header->trackCount, 2);
    EXPECT_EQ(header->division, 480);
    const auto chunks = SMFTrackEventWalker::trackChunks(file, header->trackCount);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].length, static_cast<std::int64_t>(bodies[0].size()));
    EXPECT_EQ(chunks[1].dataEnd, static_cast<std::int64_t>(file.size()));
    std::vector<std::uint32_t> tempos;
    SMFTrackEventWalker::walk(file, chunks[0], SMFMalformedEventPolicy::stop,
                              [&](const SMFTimedTrackEvent& e) {
                                  if (const auto tempo = setTempoOf(file, e)) {
                                      tempos.push_back(*tempo);
                                  }
                                  return SMFTrackWalkDecision::proceed;
                              });
    EXPECT_EQ(tempos, std::vector<std::uint32_t>{500000});
}

} // namespace
} // namespace parvel
