#include "voice/common/capture_delay_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/base/voice_log.h"

namespace nbr {
namespace {

// Samples that name the call they were captured in.
std::vector<int16_t> TaggedSamples(int tag, size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(tag * 1000 + static_cast<int>(i % 997));
  return samples;
}

// A frame as the capture device delivers it, with metadata the ring resets.
void FillFrame(NBRAudioFrame* frame,
               int tag,
               size_t per_channel = 160,
               size_t channels = 1,
               int32_t rate = 16000) {
  const std::vector<int16_t> samples =
      TaggedSamples(tag, per_channel * channels);
  ASSERT_TRUE(frame->UpdateData(samples.data(), samples.size() * 2,
                                NBRAudioFrame::kInt16, rate, channels));
  frame->set_speech_type(NBRAudioFrame::kPlc);
  frame->set_vad_activity(NBRAudioFrame::kVadPassive);
  frame->set_timestamp(4321);
}

std::vector<int16_t> FrameSamples(const NBRAudioFrame& frame) {
  const int16_t* data = frame.data();
  return std::vector<int16_t>(
      data, data + frame.samples_per_channel() * frame.num_channels());
}

bool IsSilent(const NBRAudioFrame& frame) {
  for (int16_t s : FrameSamples(frame)) {
    if (s != 0)
      return false;
  }
  return true;
}

std::vector<std::string>* g_ring_lines = nullptr;
void CollectRingLines(int /*level*/, const char* text) {
  g_ring_lines->push_back(text);
}

class CaptureDelayRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_ = nimbra::GetVoiceLogHandler();
    saved_ = *slot_;
    g_ring_lines = &lines_;
    *slot_ = CollectRingLines;
  }
  void TearDown() override {
    *slot_ = saved_;
    g_ring_lines = nullptr;
  }

  // One call on a fresh frame of call number `tag`; returns the frame.
  NBRAudioFrame Call(int tag,
                     int32_t delay,
                     size_t per_channel = 160,
                     size_t channels = 1) {
    NBRAudioFrame frame;
    FillFrame(&frame, tag, per_channel, channels);
    ring_.DelayFrame(&frame, delay);
    return frame;
  }

  CaptureDelayRing ring_;
  std::vector<std::string> lines_;
  nimbra::VoiceLogHandler* slot_ = nullptr;
  nimbra::VoiceLogHandler saved_ = nullptr;
};

TEST_F(CaptureDelayRingTest, DelayOfTenReturnsTheFirstCallOnTheEleventh) {
  for (int call = 1; call <= 10; ++call) {
    const NBRAudioFrame out = Call(call, 10);
    EXPECT_TRUE(IsSilent(out)) << "call " << call;
    EXPECT_EQ(out.samples_per_channel(), 160u);
  }
  for (int call = 11; call <= 14; ++call) {
    const NBRAudioFrame out = Call(call, 10);
    EXPECT_EQ(FrameSamples(out), TaggedSamples(call - 10, 160))
        << "call " << call;
  }
  EXPECT_TRUE(lines_.empty());
}

TEST_F(CaptureDelayRingTest, DelayZeroKeepsTheSamplesAndClearsMetadata) {
  NBRAudioFrame frame;
  FillFrame(&frame, 3, 480, 2, 48000);
  ring_.DelayFrame(&frame, 0);
  EXPECT_EQ(FrameSamples(frame), TaggedSamples(3, 960));
  EXPECT_EQ(frame.num_channels(), 2u);
  EXPECT_EQ(frame.sample_rate_hz(), 48000);
  EXPECT_EQ(frame.samples_per_channel(), 480u);
  EXPECT_EQ(frame.speech_type(), NBRAudioFrame::kNormalSpeech);
  EXPECT_EQ(frame.vad_activity(), NBRAudioFrame::kVadActive);
  EXPECT_EQ(frame.timestamp(), 0u);
  EXPECT_EQ(ring_.SelectedChannel(), 0);
}

// Refused calls leave the frame as it came, metadata included, and do not
// advance the ring: the next delay-1 call still sees the last accepted frame.
TEST_F(CaptureDelayRingTest, RefusedCallsChangeNothing) {
  struct Case {
    const char* what;
    int32_t delay;
    size_t per_channel;
    size_t channels;
    bool logged;
  };
  const Case cases[] = {
      {"delay above the ring", 17, 160, 1, false},
      {"negative delay", -1, 160, 1, true},
      {"961 samples in all", 0, 481, 2, true},
      {"four 48 kHz channels", 0, 480, 4, true},
  };
  for (const Case& c : cases) {
    CaptureDelayRing ring;
    lines_.clear();
    NBRAudioFrame first;
    FillFrame(&first, 1);
    ring.DelayFrame(&first, 0);
    for (int repeat = 0; repeat < 3; ++repeat) {
      NBRAudioFrame frame;
      FillFrame(&frame, 2, c.per_channel, c.channels);
      ring.DelayFrame(&frame, c.delay);
      EXPECT_EQ(FrameSamples(frame),
                TaggedSamples(2, c.per_channel * c.channels))
          << c.what;
      EXPECT_EQ(frame.speech_type(), NBRAudioFrame::kPlc) << c.what;
      EXPECT_EQ(frame.vad_activity(), NBRAudioFrame::kVadPassive) << c.what;
      EXPECT_EQ(frame.timestamp(), 4321u) << c.what;
    }
    EXPECT_EQ(lines_.size(), c.logged ? 1u : 0u) << c.what;
    if (c.logged) {
      EXPECT_EQ(
          lines_[0].rfind("[VexoVoice][CaptureDelayRing][::DelayFrame] ", 0),
          0u)
          << lines_[0];
    }
    NBRAudioFrame next;
    FillFrame(&next, 3);
    ring.DelayFrame(&next, 1);
    EXPECT_EQ(FrameSamples(next), TaggedSamples(1, 160)) << c.what;
  }
}

TEST_F(CaptureDelayRingTest, FrameOfExactlyOneSlotIsDelayed) {
  Call(1, 1, 480, 2);
  const NBRAudioFrame out = Call(2, 1, 480, 2);
  EXPECT_EQ(FrameSamples(out), TaggedSamples(1, 960));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(CaptureDelayRingTest, FramesWithoutSamplesAreRefused) {
  NBRAudioFrame empty;
  ring_.DelayFrame(&empty, 2);
  ring_.DelayFrame(nullptr, 2);
  NBRAudioFrame floats(NBRAudioFrame::kFloat32);
  const float samples[160] = {1.0f};
  ASSERT_TRUE(floats.UpdateData(samples, sizeof(samples),
                                NBRAudioFrame::kFloat32, 16000, 1));
  ring_.DelayFrame(&floats, 0);
  EXPECT_EQ(floats.float_data()[0], 1.0f);
  EXPECT_EQ(lines_.size(), 1u);
  // None of them advanced the ring.
  Call(5, 0);
  EXPECT_EQ(FrameSamples(Call(6, 1)), TaggedSamples(5, 160));
}

// Slot k mod 17 holds call k: call 17 writes slot 0 and call 18 overwrites
// slot 1, so the longest delay reaches back exactly 16 calls across the wrap.
TEST_F(CaptureDelayRingTest, WritingWrapsAroundTheRing) {
  for (int call = 1; call <= 16; ++call)
    EXPECT_TRUE(IsSilent(Call(call, 16))) << "call " << call;
  EXPECT_EQ(FrameSamples(Call(17, 16)), TaggedSamples(1, 160));
  EXPECT_EQ(FrameSamples(Call(18, 16)), TaggedSamples(2, 160));
  // Calls with other delays share the ring: call 19 (slot 2) reads slot 0,
  // written by call 17, and call 20 (slot 3) reads slot 1, call 18.
  EXPECT_EQ(FrameSamples(Call(19, 2)), TaggedSamples(17, 160));
  EXPECT_EQ(FrameSamples(Call(20, 2)), TaggedSamples(18, 160));
  EXPECT_EQ(FrameSamples(Call(21, 0)), TaggedSamples(21, 160));
}

}  // namespace
}  // namespace nbr
