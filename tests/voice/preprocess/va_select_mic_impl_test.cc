#include "voice/preprocess/va_select_mic_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/voice/voice_log_capture.h"
#include "voice/aec/live/frame_fifo.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/dsp/dual_mic_combiner.h"

namespace nbr {
namespace {

constexpr int kFrames = 160;

class SelectMicLocks {
 public:
  SelectMicLocks() {
    nimbra::InitRecursiveMutex(&capture);
    nimbra::InitRecursiveMutex(&render);
  }
  ~SelectMicLocks() {
    nimbra::DestroyMutex(&capture);
    nimbra::DestroyMutex(&render);
  }
  pthread_mutex_t capture;
  pthread_mutex_t render;
};

// The two-channel sox capture (tests/data/voice/make_mic_select_capture.sh):
// the same speech on both microphones, the second 12 dB down.
std::vector<int16_t> TwoMicCapture() {
  std::ifstream in(VEXO_TEST_DATA_DIR "/voice/mic_select_capture_16k.s16",
                   std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(
        static_cast<uint8_t>(bytes[2 * i]) |
        (static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8));
  }
  return samples;
}

// Fills the buffer's channels with constant-amplitude square waves.
void FillLevels(VoiceAudioBuffer* buffer, int16_t amp0, int16_t amp1) {
  int16_t* const* ch = buffer->FullBandI16();
  for (int i = 0; i < kFrames; ++i) {
    const int sign = (i & 1) ? 1 : -1;
    ch[0][i] = static_cast<int16_t>(sign * amp0);
    ch[1][i] = static_cast<int16_t>(sign * amp1);
  }
}

struct ChooseFrame {
  std::vector<int16_t> mic0;
  std::vector<int16_t> mic1;
  std::vector<int16_t> ref;
  int16_t* channels[2];

  ChooseFrame(int16_t a0, int16_t a1, int16_t aref)
      : mic0(kFrames), mic1(kFrames), ref(kFrames) {
    for (int i = 0; i < kFrames; ++i) {
      const int sign = (i & 1) ? 1 : -1;
      mic0[i] = static_cast<int16_t>(sign * a0);
      mic1[i] = static_cast<int16_t>(sign * a1);
      ref[i] = static_cast<int16_t>(sign * aref);
    }
    channels[0] = mic0.data();
    channels[1] = mic1.data();
  }
  // A far end whose level moves a little every frame, so its ring mean
  // never stalls (100 frames is no multiple of the 7-frame pattern).
  void MoveReference(int16_t aref, int n) {
    const int amp = aref == 0 ? 0 : aref + (n % 7) * 10;
    for (int i = 0; i < kFrames; ++i)
      ref[i] = static_cast<int16_t>(((i & 1) ? 1 : -1) * amp);
  }
  // Restores channel 0 after a delivery copied channel 1 over it.
  void Refill(int16_t a0) {
    for (int i = 0; i < kFrames; ++i)
      mic0[i] = static_cast<int16_t>(((i & 1) ? 1 : -1) * a0);
  }
};

TEST(SelectMicChooseTest, FirstRuleRunsOnTheHundredthFrame) {
  MicSelectState* state = mic_select_state_create();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->selected_mic, 1);
  ChooseFrame frame(3000, 2000, 0);  // mic 0 1.5x louder, far end silent
  int32_t switched = -1;
  for (int n = 1; n <= 99; ++n) {
    frame.Refill(3000);
    ASSERT_EQ(select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames,
                                &switched, state),
              1);
    EXPECT_EQ(switched, 0);
    // Microphone 1 is delivered in channel 0 before any decision.
    EXPECT_EQ(frame.mic0[0], frame.mic1[0]);
    EXPECT_EQ(state->votes_0, 0);
  }
  frame.Refill(3000);
  select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                    state);
  EXPECT_EQ(state->votes_0, 1);
  // 99 more votes select microphone 0, reported once as a switch.
  for (int n = 0; n < 98; ++n) {
    frame.Refill(3000);
    select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                      state);
    EXPECT_EQ(switched, 0);
  }
  EXPECT_EQ(state->selected_mic, 1);
  frame.Refill(3000);
  select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                    state);
  EXPECT_EQ(state->selected_mic, 0);
  EXPECT_EQ(switched, 1);
  EXPECT_EQ(state->votes_0, 0);
  EXPECT_EQ(frame.mic0[0], -3000);  // channel 0 now stays microphone 0
  frame.Refill(3000);
  select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                    state);
  EXPECT_EQ(switched, 0);
  mic_select_state_free(state);
}

TEST(SelectMicChooseTest, RulesByFarEndActivity) {
  // After the 100-frame fill, `frames` more frames of these levels leave
  // the given votes and choice.
  const struct {
    const char* name;
    int16_t a0, a1, ref;
    int frames;
    int votes0, votes1, selected;
  } kCases[] = {
      {"silent far end, mic 0 1.5x louder", 3000, 2000, 0, 99, 0, 0, 0},
      {"silent far end, mic 1 louder", 2000, 3000, 0, 50, 0, 51, 1},
      {"active far end, 1.5x gives no vote", 3000, 2000, 4000, 50, 0, 0, 1},
      {"active far end, mic 1 3.2x louder", 1000, 3200, 4000, 99, 0, 0, 0},
      {"active far end, mic 0 3.2x louder", 3200, 1000, 4000, 50, 0, 51, 1},
      {"equal levels", 2000, 2000, 0, 50, 0, 0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MicSelectState* state = mic_select_state_create();
    ChooseFrame frame(c.a0, c.a1, c.ref);
    int32_t switched = 0;
    for (int n = 0; n < 100 + c.frames; ++n) {
      frame.Refill(c.a0);
      frame.MoveReference(c.ref, n);
      select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                        state);
    }
    EXPECT_EQ(state->votes_0, c.votes0);
    EXPECT_EQ(state->votes_1, c.votes1);
    EXPECT_EQ(state->selected_mic, c.selected);
    mic_select_state_free(state);
  }
}

TEST(SelectMicChooseTest, ConstantFarEndCountsAsSilentAfterTwentyFrames) {
  MicSelectState* state = mic_select_state_create();
  // A constant reference keeps the ring's mean exactly constant once full;
  // with the far-end rule 1.5x gives no vote, with the near-end rule it does.
  ChooseFrame frame(3000, 2000, 4000);
  int32_t switched = 0;
  for (int n = 0; n < 100 + 19; ++n) {
    frame.Refill(3000);
    select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                      state);
  }
  // The first full frame moves the mean from 0; 19 equal means after it
  // give no vote yet, the 20th reaches the limit.
  EXPECT_EQ(state->votes_0, 0);
  EXPECT_EQ(state->stall_count, 19);
  frame.Refill(3000);
  select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                    state);
  EXPECT_EQ(state->stall_count, 20);
  EXPECT_EQ(state->votes_0, 1);
  for (int n = 0; n < 5; ++n) {
    frame.Refill(3000);
    select_mic_choose(frame.channels, frame.ref.data(), 2, kFrames, &switched,
                      state);
  }
  EXPECT_EQ(state->stall_count, 20);  // held at the limit
  mic_select_state_free(state);
}

TEST(SelectMicChooseTest, IdleFramesClearTheVotes) {
  MicSelectState* state = mic_select_state_create();
  ChooseFrame louder(3000, 2000, 0);
  int32_t switched = 0;
  for (int n = 0; n < 110; ++n) {  // 11 votes for microphone 0
    louder.Refill(3000);
    select_mic_choose(louder.channels, louder.ref.data(), 2, kFrames, &switched,
                      state);
  }
  ASSERT_EQ(state->votes_0, 11);
  // Equal levels: the ring means approach each other; once within 1.4x no
  // vote is cast. Count the idle frames until the counters clear.
  ChooseFrame equal(2500, 2500, 0);
  int idle_frames_seen = 0;
  bool cleared = false;
  for (int n = 0; n < 400 && !cleared; ++n) {
    equal.Refill(2500);
    const int32_t before = state->idle_count;
    select_mic_choose(equal.channels, equal.ref.data(), 2, kFrames, &switched,
                      state);
    if (state->idle_count == before + 1)
      ++idle_frames_seen;
    if (before == 101) {
      cleared = true;
      EXPECT_EQ(state->idle_count, 0);
      EXPECT_EQ(state->votes_0, 0);
      EXPECT_EQ(state->votes_1, 0);
    }
  }
  EXPECT_TRUE(cleared);
  EXPECT_EQ(idle_frames_seen, 101);
  mic_select_state_free(state);
}

TEST(SelectMicChooseTest, OtherChannelCountsLeaveAudioAlone) {
  MicSelectState* state = mic_select_state_create();
  state->switch_flag = 1;
  ChooseFrame frame(3000, 2000, 0);
  int32_t switched = 0;
  EXPECT_EQ(select_mic_choose(frame.channels, frame.ref.data(), 1, kFrames,
                              &switched, state),
            1);
  EXPECT_EQ(switched, 1);
  EXPECT_EQ(frame.mic0[0], -3000);
  EXPECT_EQ(state->ring_a->fill, 0);
  mic_select_state_free(state);
}

TEST(VASelectMicImplTest, LouderMicrophoneOfTheSoxCaptureIsChosen) {
  const std::vector<int16_t> capture = TwoMicCapture();
  ASSERT_GE(capture.size(), 2u * 16000 * 3) << "fixture missing";
  SelectMicLocks locks;
  VASelectMicImpl selector(&locks.capture, &locks.render);
  ASSERT_TRUE(selector.inited());
  VoiceAudioBuffer buffer(kFrames, 2, kFrames, 2, kFrames);
  const size_t frames = capture.size() / (2 * kFrames);
  size_t chosen_at = 0;
  for (size_t f = 0; f < frames; ++f) {
    int16_t* const* ch = buffer.FullBandI16();
    for (int i = 0; i < kFrames; ++i) {
      ch[0][i] = capture[2 * (f * kFrames + i)];
      ch[1][i] = capture[2 * (f * kFrames + i) + 1];
    }
    selector.select_mic_process_capture(&buffer);
    const bool mic0 = buffer.FullBandI16Const()[0][kFrames / 2] ==
                      capture[2 * (f * kFrames + kFrames / 2)];
    if (selector.selection_state()->selected_mic == 0 && chosen_at == 0)
      chosen_at = f + 1;
    if (chosen_at != 0 && f + 1 >= chosen_at) {
      EXPECT_TRUE(mic0) << f;
    }
  }
  // No far end: the near-end rule picks the 12 dB louder microphone after
  // the one-second fill and 100 votes.
  EXPECT_EQ(selector.selection_state()->selected_mic, 0);
  EXPECT_EQ(chosen_at, 199u);
}

TEST(VASelectMicImplTest, CombiningWritesTheCombinerOutputToChannelZero) {
  const std::vector<int16_t> capture = TwoMicCapture();
  ASSERT_GE(capture.size(), 2u * 16000) << "fixture missing";
  SelectMicLocks locks;
  VASelectMicImpl selector(&locks.capture, &locks.render);
  DualMicCombiner* reference = combiner_create();
  combiner_set_param(reference, 0, 32768.0f);
  VoiceAudioBuffer buffer(kFrames, 2, kFrames, 2, kFrames);
  std::vector<float> in0(kFrames), in1(kFrames), expected(kFrames);
  double energy = 0.0;
  for (size_t f = 0; f < 50; ++f) {
    int16_t* const* ch = buffer.FullBandI16();
    for (int i = 0; i < kFrames; ++i) {
      ch[0][i] = capture[2 * (f * kFrames + i)];
      ch[1][i] = capture[2 * (f * kFrames + i) + 1];
      in0[i] = ch[0][i];
      in1[i] = ch[1][i];
    }
    const float* pair[2] = {in0.data(), in1.data()};
    combiner_process(reference, pair, expected.data(), kFrames);
    selector.select_mic_combine_capture(&buffer);
    const float* const* out = buffer.FullBandFConst();
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_FLOAT_EQ(out[0][i], expected[i]) << f << " " << i;
      ASSERT_FLOAT_EQ(out[1][i], in1[i]);
      energy += expected[i] * expected[i];
    }
  }
  EXPECT_GT(energy, 0.0);
  combiner_free(reference);
}

TEST(VASelectMicImplTest, OneChannelPassesBothCaptureOperations) {
  SelectMicLocks locks;
  VASelectMicImpl selector(&locks.capture, &locks.render);
  VoiceAudioBuffer buffer(kFrames, 1, kFrames, 1, kFrames);
  int16_t* const* ch = buffer.FullBandI16();
  for (int i = 0; i < kFrames; ++i)
    ch[0][i] = static_cast<int16_t>(i * 7 - 500);
  selector.select_mic_combine_capture(&buffer);
  selector.select_mic_process_capture(&buffer);
  for (int i = 0; i < kFrames; ++i)
    ASSERT_EQ(buffer.FullBandI16Const()[0][i], i * 7 - 500);
  EXPECT_EQ(selector.selection_state()->ring_a->fill, 0);
}

TEST(VASelectMicImplTest, RenderPushDownmixesTruncatingTowardZero) {
  SelectMicLocks locks;
  VASelectMicImpl selector(&locks.capture, &locks.render);
  VoiceAudioBuffer render(480, 2, 480, 2, 480);
  int16_t* const* ch = render.FullBandI16();
  for (int i = 0; i < 480; ++i) {
    ch[0][i] = 3;
    ch[1][i] = static_cast<int16_t>(i == 0 ? -4 : 9);
  }
  selector.select_mic_push_render(&render);
  ASSERT_EQ(const_cast<FrameFifo*>(selector.render_fifo())->QueuedFrames(), 1);
  std::vector<int16_t> mono(480);
  const_cast<FrameFifo*>(selector.render_fifo())->Pop(mono.data(), 480);
  EXPECT_EQ(mono[0], 0);  // (3 - 4) / 2 truncates to 0
  EXPECT_EQ(mono[1], 6);
}

TEST(VASelectMicImplTest, ReleaseTwiceAndOperationsAfterItAreHarmless) {
  voice_log_test::VoiceLogCapture log;
  SelectMicLocks locks;
  VASelectMicImpl selector(&locks.capture, &locks.render);
  selector.Release();
  EXPECT_FALSE(selector.inited());
  EXPECT_EQ(selector.combiner(), nullptr);
  EXPECT_EQ(selector.selection_state(), nullptr);
  EXPECT_EQ(selector.render_fifo(), nullptr);
  selector.Release();  // second call: nothing left to free
  VoiceAudioBuffer buffer(kFrames, 2, kFrames, 2, kFrames);
  FillLevels(&buffer, 100, 200);
  selector.select_mic_process_capture(&buffer);
  selector.select_mic_combine_capture(&buffer);
  selector.select_mic_push_render(&buffer);
  EXPECT_EQ(buffer.FullBandI16Const()[0][1], 100);
  EXPECT_EQ(log.Count(nimbra::kVoiceLogError, "inited_"), 3u);
}

// Teardown waits for a render call in progress: while another thread holds
// the render lock, Release does not finish.
TEST(VASelectMicImplTest, TeardownTakesTheRenderLockFirst) {
  SelectMicLocks locks;
  auto* selector = new VASelectMicImpl(&locks.capture, &locks.render);
  nimbra::LockMutex(&locks.render);
  std::atomic<bool> released{false};
  std::thread teardown([&] {
    delete selector;
    released = true;
  });
  // While the render lock is held the capture lock stays free: teardown
  // has not taken it before the render lock.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::yield();
    ASSERT_FALSE(released.load());
  }
  ASSERT_TRUE(nimbra::TryLockMutex(&locks.capture));
  nimbra::UnlockMutex(&locks.capture);
  nimbra::UnlockMutex(&locks.render);
  teardown.join();
  EXPECT_TRUE(released.load());
}

}  // namespace
}  // namespace nbr
