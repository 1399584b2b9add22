#include "voice/common/voice_audio_buffer.h"

#include <math.h>

#include <vector>

#include <gtest/gtest.h>

namespace nbr {
namespace {

NBRAudioFrame MakeFrame(const std::vector<int16_t>& samples,
                        int32_t rate,
                        size_t channels) {
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.UpdateData(samples.data(), samples.size() * 2,
                               NBRAudioFrame::kInt16, rate, channels));
  return frame;
}

std::vector<int16_t> Interleave(const std::vector<int16_t>& left,
                                const std::vector<int16_t>& right) {
  std::vector<int16_t> out;
  for (size_t k = 0; k < left.size(); ++k) {
    out.push_back(left[k]);
    out.push_back(right[k]);
  }
  return out;
}

std::vector<int16_t> Ramp(size_t n, int16_t start, int16_t step) {
  std::vector<int16_t> v(n);
  for (size_t k = 0; k < n; ++k)
    v[k] = static_cast<int16_t>(start + step * static_cast<int>(k));
  return v;
}

struct ShapeCase {
  size_t frames;
  size_t bands;
  size_t frames_per_band;
};

TEST(VoiceAudioBufferTest, ShapesFollowTheFrameLength) {
  const ShapeCase cases[] = {
      {480, 3, 160}, {320, 2, 160}, {160, 1, 160}, {441, 1, 441}};
  for (const ShapeCase& c : cases) {
    VoiceAudioBuffer buffer(c.frames, 2, c.frames, 2, c.frames);
    EXPECT_EQ(buffer.BandCount(), c.bands) << c.frames;
    EXPECT_EQ(buffer.FramesPerBand(), c.frames_per_band) << c.frames;
    EXPECT_EQ(buffer.FrameCount(), c.frames);
    EXPECT_EQ(buffer.ChannelCount(), 2u);
    EXPECT_EQ(buffer.SplitStoreI16Const()->BandCount(), c.bands);
    if (c.bands == 1) {
      EXPECT_EQ(buffer.ChannelsOfBandI16(1), nullptr) << c.frames;
      EXPECT_EQ(buffer.ChannelsOfBandFConst(1), nullptr) << c.frames;
      EXPECT_EQ(buffer.ChannelsOfBandI16(0)[1], buffer.FullBandI16()[1]);
    } else {
      EXPECT_NE(buffer.ChannelsOfBandI16(c.bands - 1), nullptr);
      EXPECT_EQ(buffer.BandsOfChannelI16(1)[1] - buffer.BandsOfChannelI16(1)[0],
                160);
    }
    EXPECT_EQ(buffer.KeyboardChannel(), nullptr);
    EXPECT_EQ(buffer.VadActivity(), NBRAudioFrame::kVadUnknown);
  }
}

TEST(VoiceAudioBufferTest, MonoLowBandOfOneChannelIsTheBandItself) {
  VoiceAudioBuffer buffer(480, 1, 480, 1, 480);
  const int16_t* mono = buffer.MonoLowBand();
  EXPECT_EQ(mono, buffer.BandsOfChannelI16(0)[0]);
  buffer.BandsOfChannelI16(0)[0][3] = 1234;
  EXPECT_EQ(buffer.MonoLowBand()[3], 1234);
}

TEST(VoiceAudioBufferTest, MonoLowBandAveragesAndFollowsWrites) {
  VoiceAudioBuffer buffer(160, 2, 160, 2, 160);
  buffer.LoadFrame(MakeFrame(Interleave(std::vector<int16_t>(160, 3),
                                        std::vector<int16_t>(160, -4)),
                             16000, 2),
                   -1);
  EXPECT_EQ(buffer.MonoLowBand()[0], 0);  // (3 - 4) / 2 truncates to 0
  buffer.FullBandI16()[0][0] = 11;        // a mutable view: recomputed
  EXPECT_EQ(buffer.MonoLowBand()[0], 3);
  EXPECT_EQ(buffer.MonoLowBand()[1], 0);
}

struct DownMixCase {
  int16_t left;
  int16_t right;
  int16_t mono;
};

TEST(VoiceAudioBufferTest, DownMixTruncatesTowardZero) {
  const DownMixCase cases[] = {{3, -4, 0},
                               {-3, -4, -3},
                               {3, 4, 3},
                               {-32768, -32768, -32768},
                               {32767, 32767, 32767},
                               {-1, 0, 0}};
  for (const DownMixCase& c : cases) {
    VoiceAudioBuffer buffer(160, 2, 160, 1, 160);
    buffer.LoadFrame(MakeFrame(Interleave(std::vector<int16_t>(160, c.left),
                                          std::vector<int16_t>(160, c.right)),
                               16000, 2),
                     1);  // ignored by a one-channel buffer
    EXPECT_EQ(buffer.FullBandI16Const()[0][0], c.mono)
        << c.left << " and " << c.right;
    EXPECT_EQ(buffer.FullBandI16Const()[0][159], c.mono);
  }
}

struct PickCase {
  int channel_index;
  bool right_in_both;
};

// Index 1 puts the right channel into both processing channels; -1 and any
// index the frame does not have (logged once) deinterleave.
TEST(VoiceAudioBufferTest, ChannelPick) {
  const PickCase cases[] = {
      {-1, false}, {1, true}, {2, false}, {255, false}, {-7, false}};
  const std::vector<int16_t> left = Ramp(160, 0, 1);
  const std::vector<int16_t> right = Ramp(160, -1000, -2);
  for (const PickCase& c : cases) {
    VoiceAudioBuffer buffer(160, 2, 160, 2, 160);
    buffer.LoadFrame(MakeFrame(Interleave(left, right), 16000, 2),
                     c.channel_index);
    const int16_t* const* ch = buffer.FullBandI16Const();
    for (size_t k = 0; k < 160; ++k) {
      ASSERT_EQ(ch[0][k], c.right_in_both ? right[k] : left[k])
          << "index " << c.channel_index << " sample " << k;
      ASSERT_EQ(ch[1][k], right[k]) << "index " << c.channel_index;
    }
  }
  VoiceAudioBuffer buffer(160, 2, 160, 2, 160);
  buffer.LoadFrame(MakeFrame(Interleave(left, right), 16000, 2), 0);
  EXPECT_EQ(buffer.FullBandI16Const()[1][5], left[5]);
}

// A frame that holds fewer samples than the buffer's shape is read only as
// far as it goes (the rest loads as silence), never past its end.
TEST(VoiceAudioBufferTest, ShortFrameIsNotReadPastItsEnd) {
  VoiceAudioBuffer stereo(480, 2, 480, 2, 480);
  stereo.LoadFrame(MakeFrame(std::vector<int16_t>(200, 77), 48000, 2), -1);
  const int16_t* const* ch = stereo.FullBandI16Const();
  EXPECT_EQ(ch[0][99], 77);
  EXPECT_EQ(ch[1][99], 77);
  EXPECT_EQ(ch[0][100], 0);
  EXPECT_EQ(ch[1][479], 0);

  VoiceAudioBuffer mono(480, 2, 480, 1, 480);
  mono.LoadFrame(MakeFrame(std::vector<int16_t>(10, 8), 48000, 1), -1);
  EXPECT_EQ(mono.FullBandI16Const()[0][4], 8);  // (8 + 8) / 2
  EXPECT_EQ(mono.FullBandI16Const()[0][5], 0);

  NBRAudioFrame empty;
  mono.LoadFrame(empty, -1);
  EXPECT_EQ(mono.FullBandI16Const()[0][0], 0);
}

TEST(VoiceAudioBufferTest, LoadCopiesVadAndResetsTheFrameState) {
  VoiceAudioBuffer buffer(160, 2, 160, 2, 160);
  NBRAudioFrame frame = MakeFrame(std::vector<int16_t>(320, 5), 16000, 2);
  frame.set_vad_activity(NBRAudioFrame::kVadActive);
  buffer.SetChannelCount(1);
  buffer.SnapshotLowBand();
  EXPECT_NE(buffer.LowBandReference(0), nullptr);
  buffer.LoadFrame(frame, -1);
  EXPECT_EQ(buffer.VadActivity(), NBRAudioFrame::kVadActive);
  EXPECT_EQ(buffer.ChannelCount(), 2u);
  EXPECT_EQ(buffer.StoreI16Const()->ChannelCount(), 2u);
  EXPECT_EQ(buffer.LowBandReference(0), nullptr);
  EXPECT_EQ(buffer.LowBandReference(1), nullptr);

  buffer.SnapshotLowBand();
  ASSERT_NE(buffer.LowBandReference(1), nullptr);
  EXPECT_EQ(buffer.LowBandReference(1)[7], 5);
  buffer.FullBandI16()[1][7] = 9;  // the snapshot keeps the old samples
  EXPECT_EQ(buffer.LowBandReference(1)[7], 5);
  EXPECT_EQ(buffer.LowBandReference(2), nullptr);

  buffer.SetChannelCount(3);  // above the allocated channels: refused
  EXPECT_EQ(buffer.ChannelCount(), 2u);
}

struct StoreRateCase {
  int32_t frame_rate;
  size_t input_frames;
  size_t frames;
  int32_t stored_rate;
  size_t stored_frames;
};

// 8 kHz frames come back at 16 kHz and 44.1 kHz frames at 48 kHz with the
// output length, the frame's buffer growing as needed; other rates stay.
TEST(VoiceAudioBufferTest, StoreRateRules) {
  const StoreRateCase cases[] = {{8000, 80, 160, 16000, 160},
                                 {44100, 441, 480, 48000, 480},
                                 {16000, 160, 160, 16000, 160},
                                 {48000, 480, 480, 48000, 480}};
  for (const StoreRateCase& c : cases) {
    VoiceAudioBuffer buffer(c.input_frames, 2, c.frames, 2, c.frames);
    std::vector<int16_t> in(2 * c.input_frames);
    for (size_t k = 0; k < c.input_frames; ++k) {
      in[2 * k] =
          static_cast<int16_t>(8000 * sin(2 * M_PI * 440.0 * k / c.frame_rate));
      in[2 * k + 1] = in[2 * k];
    }
    NBRAudioFrame frame = MakeFrame(in, c.frame_rate, 2);
    for (int f = 0; f < 4; ++f)
      buffer.LoadFrame(frame, -1);
    buffer.StoreFrame(&frame, true);
    EXPECT_EQ(frame.sample_rate_hz(), c.stored_rate) << c.frame_rate;
    EXPECT_EQ(frame.samples_per_channel(), c.stored_frames) << c.frame_rate;
    ASSERT_GE(frame.capacity(), 2 * c.stored_frames * sizeof(int16_t));
    double energy = 0.0;
    for (size_t k = 0; k < 2 * c.stored_frames; ++k)
      energy += static_cast<double>(frame.data()[k]) * frame.data()[k];
    // The tone survives the resampling: mean square near 8000^2 / 2.
    EXPECT_NEAR(energy / (2 * c.stored_frames), 32e6, 4e6) << c.frame_rate;
  }
}

struct RoundCase {
  float in;
  int16_t out;
};

// Floats go back to int16 rounding half away from zero, saturating.
TEST(VoiceAudioBufferTest, StoreRoundsHalfAwayAndSaturates) {
  const RoundCase cases[] = {
      {32766.5f, 32767},   {32766.4f, 32766},   {32767.6f, 32767},
      {40000.0f, 32767},   {-32766.5f, -32767}, {-32768.0f, -32768},
      {-40000.0f, -32768}, {1.5f, 2},           {-1.5f, -2},
      {0.49f, 0},          {-0.5f, -1}};
  for (const RoundCase& c : cases) {
    VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
    buffer.FullBandF()[0][0] = c.in;
    NBRAudioFrame frame = MakeFrame(std::vector<int16_t>(160, 0), 16000, 1);
    buffer.StoreFrame(&frame, true);
    EXPECT_EQ(frame.data()[0], c.out) << c.in;
  }
}

TEST(VoiceAudioBufferTest, StoreUpMixesAndFalseOnlyWritesVad) {
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  buffer.FullBandI16()[0][10] = 321;
  buffer.SetVadActivity(NBRAudioFrame::kVadPassive);
  NBRAudioFrame frame = MakeFrame(std::vector<int16_t>(320, 9), 16000, 2);
  buffer.StoreFrame(&frame, false);
  EXPECT_EQ(frame.vad_activity(), NBRAudioFrame::kVadPassive);
  EXPECT_EQ(frame.data()[20], 9);
  buffer.StoreFrame(&frame, true);
  EXPECT_EQ(frame.data()[20], 321);
  EXPECT_EQ(frame.data()[21], 321);
  EXPECT_EQ(frame.data()[22], 0);
}

// Split then merge at 48 kHz through the buffer's own filter brings a tone
// back (delayed); the bands hold 160 samples each.
TEST(VoiceAudioBufferTest, SplitAndMergeAt48kStereo) {
  VoiceAudioBuffer buffer(480, 2, 480, 2, 480);
  double in_energy = 0.0, out_energy = 0.0, low_energy = 0.0;
  for (int f = 0; f < 8; ++f) {
    std::vector<int16_t> in(960);
    for (size_t k = 0; k < 480; ++k) {
      in[2 * k] = static_cast<int16_t>(
          10000 * sin(2 * M_PI * 1000.0 * (f * 480 + k) / 48000.0));
      in[2 * k + 1] = in[2 * k];
    }
    buffer.LoadFrame(MakeFrame(in, 48000, 2), -1);
    buffer.SplitBands();
    const int16_t* low = buffer.MonoLowBand();
    buffer.MergeBands();
    if (f < 4)
      continue;
    for (size_t k = 0; k < 160; ++k)
      low_energy += static_cast<double>(low[k]) * low[k];
    for (size_t k = 0; k < 480; ++k) {
      in_energy += static_cast<double>(in[2 * k]) * in[2 * k];
      const int16_t out = buffer.FullBandI16Const()[1][k];
      out_energy += static_cast<double>(out) * out;
    }
  }
  EXPECT_NEAR(out_energy / in_energy, 1.0, 0.05);
  // Band 0 at a third of the rate carries the tone's power: per sample the
  // same mean square, up to the band's scaling.
  EXPECT_GT(low_energy, 0.1 * in_energy / 3);
}

TEST(VoiceAudioBufferTest, LoadFloatChannels) {
  VoiceAudioBuffer buffer(160, 2, 160, 2, 160);
  std::vector<float> a(160, 100.25f), b(160, -7.0f);
  const float* channels[2] = {a.data(), b.data()};
  buffer.SetVadActivity(NBRAudioFrame::kVadActive);
  buffer.LoadFloatChannels(channels);
  EXPECT_EQ(buffer.VadActivity(), NBRAudioFrame::kVadUnknown);
  EXPECT_EQ(buffer.FullBandFConst()[0][3], 100.25f);
  EXPECT_EQ(buffer.FullBandI16Const()[0][3], 100);
  EXPECT_EQ(buffer.FullBandI16Const()[1][3], -7);
}

// Empty shapes and frames of another format neither crash nor write.
TEST(VoiceAudioBufferTest, EmptyShapesAndFloatFrames) {
  VoiceAudioBuffer empty(0, 1, 160, 1, 0);
  empty.LoadFrame(MakeFrame(std::vector<int16_t>(160, 5), 16000, 1), -1);
  EXPECT_EQ(empty.FullBandI16Const()[0][0], 0);
  NBRAudioFrame frame = MakeFrame(std::vector<int16_t>(160, 5), 16000, 1);
  empty.StoreFrame(&frame, true);

  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  buffer.FullBandI16()[0][0] = 100;
  std::vector<float> f(160, 0.25f);
  NBRAudioFrame floats;
  ASSERT_TRUE(floats.UpdateData(f.data(), f.size() * 4, NBRAudioFrame::kFloat32,
                                16000, 1));
  buffer.StoreFrame(&floats, true);
  EXPECT_EQ(floats.float_data()[0], 0.25f);
}

}  // namespace
}  // namespace nbr
