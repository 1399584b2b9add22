#include "audio/codec/conceal_sample_buffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace conceal_sample_buffers_test {

std::vector<int16_t> Contents(const SampleRing& ring) {
  std::vector<int16_t> v(ring.Size());
  ring.CopyOut(v.size(), 0, v.data());
  return v;
}

std::vector<int16_t> Seq(int from, int n) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) {
    v[i] = static_cast<int16_t>(from + i);
  }
  return v;
}

TEST(SampleRingTest, GrowsKeepingOrder) {
  SampleRing ring;
  EXPECT_EQ(ring.capacity(), 11u);
  auto ten = Seq(1, 10);
  ring.Append(ten.data(), 10);
  EXPECT_EQ(ring.capacity(), 11u);
  const int16_t eleventh = 11;
  ring.Append(&eleventh, 1);
  EXPECT_EQ(ring.capacity(), 12u);
  EXPECT_EQ(Contents(ring), Seq(1, 11));
  SampleRing zeros(4);
  EXPECT_EQ(Contents(zeros), std::vector<int16_t>(4, 0));
}

TEST(SampleRingTest, DropsAreCappedAndTheRingRestartsCleanly) {
  SampleRing ring;
  auto v = Seq(1, 6);
  ring.Append(v.data(), 6);
  ring.DropFront(100);
  EXPECT_TRUE(ring.IsEmpty());
  auto w = Seq(50, 3);
  ring.Append(w.data(), 3);
  EXPECT_EQ(Contents(ring), Seq(50, 3));
  ring.DropBack(2);
  EXPECT_EQ(Contents(ring), Seq(50, 1));
}

// Inserting near the front and near the back (which move different parts)
// of a ring whose contents wrap around its storage.
TEST(SampleRingTest, InsertAndOverwriteAcrossTheWrap) {
  struct Case {
    size_t position;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {0, {-1, -2, 5, 6, 7, 8, 9, 10, 11, 12}},
      {1, {5, -1, -2, 6, 7, 8, 9, 10, 11, 12}},
      {6, {5, 6, 7, 8, 9, 10, -1, -2, 11, 12}},
      {8, {5, 6, 7, 8, 9, 10, 11, 12, -1, -2}},
      {99, {5, 6, 7, 8, 9, 10, 11, 12, -1, -2}},
  };
  for (const Case& c : cases) {
    SampleRing ring;
    auto first = Seq(1, 8);
    ring.Append(first.data(), 8);
    ring.DropFront(4);
    auto more = Seq(9, 4);
    ring.Append(more.data(), 4);  // wraps: begin 4, end 1
    ASSERT_EQ(ring.capacity(), 11u);
    const int16_t ins[2] = {-1, -2};
    ring.Insert(ins, 2, c.position);
    EXPECT_EQ(Contents(ring), c.expected) << c.position;
  }
  SampleRing ring;
  auto v = Seq(1, 3);
  ring.Append(v.data(), 3);
  const int16_t over[3] = {7, 8, 9};
  ring.Overwrite(over, 3, 10);  // beyond the size: written at the end
  EXPECT_EQ(Contents(ring), (std::vector<int16_t>{1, 2, 3, 7, 8, 9}));
  ring.Overwrite(over, 2, 1);
  EXPECT_EQ(Contents(ring), (std::vector<int16_t>{1, 7, 8, 7, 8, 9}));
  ring.InsertZeros(2, 1);
  ring.Prepend(over, 1);
  EXPECT_EQ(Contents(ring), (std::vector<int16_t>{7, 1, 0, 0, 7, 8, 7, 8, 9}));
}

TEST(SampleRingTest, CrossFadedAppend) {
  SampleRing ring;
  std::vector<int16_t> loud(4, 1000);
  ring.Append(loud.data(), 4);
  SampleRing quiet(4);
  ring.AppendCrossFaded(quiet, 3);
  EXPECT_EQ(Contents(ring), (std::vector<int16_t>{1000, 750, 500, 250, 0}));
  SampleRing copy;
  ring.AssignTo(&copy);
  EXPECT_EQ(Contents(copy), Contents(ring));
  SampleRing tail;
  tail.AppendRange(ring, 10, 3);
  EXPECT_EQ(Contents(tail), (std::vector<int16_t>{250, 0}));
}

TEST(MultiChannelSamplesTest, ChannelsAndInterleaving) {
  MultiChannelSamples none(0);
  EXPECT_EQ(none.ChannelCount(), 1u);
  MultiChannelSamples stereo(2);
  const int16_t interleaved[7] = {1, -1, 2, -2, 3, -3, 99};
  stereo.AppendInterleaved(interleaved, 7);
  EXPECT_EQ(stereo.Size(), 3u);
  EXPECT_EQ(Contents(stereo[1]), (std::vector<int16_t>{-1, -2, -3}));
  int16_t out[8] = {0};
  EXPECT_EQ(stereo.CopyOutInterleavedAt(1, 5, out), 4u);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[3], -3);
  int16_t untouched = 42;
  EXPECT_EQ(stereo.CopyOutInterleavedAt(7, 2, &untouched), 0u);
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(stereo.CopyOutInterleavedTail(1, out), 2u);
  EXPECT_EQ(out[0], 3);
  stereo.GrowToAtLeast(5);
  EXPECT_EQ(stereo.Size(), 5u);
  stereo.DuplicateChannel(0, 1);
  EXPECT_EQ(Contents(stereo[1]), Contents(stereo[0]));
  MultiChannelSamples mono(1, 2);
  stereo.Append(mono);  // channel counts differ: nothing
  EXPECT_EQ(stereo.Size(), 5u);
  MultiChannelSamples tail(2);
  tail.AppendTail(stereo, 3);
  EXPECT_EQ(Contents(tail[0]), (std::vector<int16_t>{0, 0}));
}

TEST(ConcealSyncBufferTest, KeepsItsLengthAndMovesTheIndex) {
  ConcealSyncBuffer buffer(1, 10);
  EXPECT_EQ(buffer.next_to_play(), 10u);
  buffer.SetNextToPlay(7);
  const int16_t four[4] = {1, 2, 3, 4};
  buffer.AppendInterleaved(four, 4);
  EXPECT_EQ(buffer.Size(), 10u);
  EXPECT_EQ(buffer.next_to_play(), 3u);
  EXPECT_EQ(buffer.WaitingCount(), 7u);

  ConcealSyncBuffer other(1, 10);
  other.SetNextToPlay(7);
  other.InsertZerosKeepingSize(3, 0);
  EXPECT_EQ(other.next_to_play(), 10u);
  EXPECT_EQ(other.Size(), 10u);

  int16_t out[10];
  EXPECT_EQ(buffer.ReadNextInterleaved(10, out), 7u);
  EXPECT_EQ(out[3], 1);
  EXPECT_EQ(out[6], 4);
  EXPECT_EQ(buffer.WaitingCount(), 0u);
  buffer.SetNextToPlay(100);
  EXPECT_EQ(buffer.next_to_play(), 10u);
  buffer.AdvanceEndTimestamp(480);
  buffer.FlushToZeros();
  EXPECT_EQ(buffer.end_timestamp(), 0u);
  EXPECT_EQ(buffer.next_to_play(), 10u);
  EXPECT_EQ(Contents(buffer[0]), std::vector<int16_t>(10, 0));
}

TEST(ConcealSyncBufferTest, StereoAppendAndOverwriteKeepingSize) {
  ConcealSyncBuffer buffer(2, 6);
  MultiChannelSamples block(2);
  const int16_t interleaved[4] = {1, -1, 2, -2};
  block.AppendInterleaved(interleaved, 4);
  buffer.Append(block);
  EXPECT_EQ(buffer.Size(), 6u);
  EXPECT_EQ(buffer.next_to_play(), 4u);
  int16_t out[4];
  EXPECT_EQ(buffer.ReadNextInterleaved(2, out), 2u);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 2);
  buffer.OverwriteKeepingSize(block, 5);  // only one sample fits
  EXPECT_EQ(buffer.Size(), 6u);
  EXPECT_EQ(buffer[1][5], -1);
  buffer.PrependZeros(2);
  EXPECT_EQ(buffer[0][2], 0);
  EXPECT_EQ(buffer.next_to_play(), 6u);
}

TEST(ConcealSyncBufferTest, ReadNextIntoFrameFillsAMutedFrame) {
  ConcealSyncBuffer buffer(2, 4);
  const int16_t interleaved[6] = {1, -1, 2, -2, 3, -3};
  buffer.SetNextToPlay(4);
  buffer.AppendInterleaved(interleaved, 6);
  ASSERT_EQ(buffer.WaitingCount(), 3u);

  nimbra::VoiceAudioFrame frame;
  frame.timestamp_ = 77;
  frame.first_time_ = 5;
  ASSERT_TRUE(frame.muted());
  // Five asked, three waiting: the frame holds the three, interleaved, and
  // silence after them.
  EXPECT_EQ(buffer.ReadNextIntoFrame(5, &frame), 3u);
  EXPECT_FALSE(frame.muted());
  EXPECT_EQ(frame.timestamp_, 0u);
  EXPECT_EQ(frame.first_time_, -1);
  EXPECT_EQ(frame.num_channels_, 2u);
  EXPECT_EQ(frame.samples_per_channel_, 3u);
  const std::vector<int16_t> got(frame.data(), frame.data() + 8);
  EXPECT_EQ(got, (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 0, 0}));
  EXPECT_EQ(buffer.WaitingCount(), 0u);
  EXPECT_EQ(buffer.ReadNextIntoFrame(5, &frame), 0u);
  EXPECT_EQ(frame.samples_per_channel_, 0u);
  EXPECT_EQ(buffer.ReadNextIntoFrame(5, nullptr), 0u);
}

}  // namespace conceal_sample_buffers_test
}  // namespace nbr
