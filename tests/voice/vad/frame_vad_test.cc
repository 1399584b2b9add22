#include "voice/vad/frame_vad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace nbr {
namespace {

// espeak-ng speech at 16 kHz with 0.3 s of digital silence around it
// (tests/data/voice/make_frame_vad_fixture.sh).
std::vector<int16_t> SpeechFixture() {
  std::ifstream in(VEXO_TEST_DATA_DIR "/voice/frame_vad_speech_16k.s16",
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

struct VadDeleter {
  void operator()(FrameVad* v) const { FrameVad::Free(v); }
};
using VadPtr = std::unique_ptr<FrameVad, VadDeleter>;

VadPtr NewVad(int mode) {
  VadPtr vad(FrameVad::Create());
  EXPECT_EQ(FrameVad::Init(vad.get()), 0);
  EXPECT_EQ(FrameVad::SetMode(vad.get(), mode), 0);
  return vad;
}

// Decisions (Process results) of every whole frame of `frame` samples.
std::vector<int> Decisions(FrameVad* vad,
                           int rate,
                           const std::vector<int16_t>& signal,
                           size_t frame) {
  std::vector<int> out;
  for (size_t pos = 0; pos + frame <= signal.size(); pos += frame) {
    out.push_back(FrameVad::Process(vad, rate, &signal[pos], frame));
  }
  return out;
}

// A loud voiced sound: 150 Hz sawtooth with a little noise.
std::vector<int16_t> Vowel(int rate, size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-300, 300);
  std::vector<int16_t> s(count);
  for (size_t i = 0; i < count; ++i) {
    const double phase = std::fmod(150.0 * i / rate, 1.0);
    s[i] = static_cast<int16_t>(12000.0 * (2.0 * phase - 1.0) + noise(rng));
  }
  return s;
}

TEST(FrameVadTest, FlagsSpeechAndNotDigitalSilence) {
  const std::vector<int16_t> speech = SpeechFixture();
  ASSERT_GT(speech.size(), 16000u) << "fixture missing";
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    VadPtr vad = NewVad(mode);
    const std::vector<int> d = Decisions(vad.get(), 16000, speech, 160);
    // The first 0.3 s are digital zeros.
    for (size_t f = 0; f < 30; ++f) {
      EXPECT_EQ(d[f], 0) << f;
    }
    size_t speech_frames = 0;
    for (int v : d) {
      EXPECT_TRUE(v == 0 || v == 1);
      speech_frames += v == 1;
    }
    // Most of the spoken part (about 4 s of 4.6) counts as speech.
    EXPECT_GT(speech_frames, d.size() / 2);
  }
}

TEST(FrameVadTest, HangOverAfterSpeech) {
  struct Case {
    int mode;
    int frame_ms;
    int speech_frames;
    int hang_over;
  };
  const Case cases[] = {
      // At least 7 speech frames: the long hang-over.
      {0, 10, 10, 14},
      {1, 10, 10, 14},
      {2, 10, 10, 9},
      {3, 10, 10, 9},
      {0, 20, 10, 7},
      {0, 30, 10, 5},
      {3, 30, 10, 3},
      // Fewer (with the ring-out frame below): the short one.
      {0, 10, 3, 8},
      {0, 10, 4, 8},
      {3, 20, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.frame_ms);
    SCOPED_TRACE(c.speech_frames);
    VadPtr vad = NewVad(c.mode);
    const size_t frame = static_cast<size_t>(16 * c.frame_ms);
    const std::vector<int16_t> vowel = Vowel(16000, frame * c.speech_frames, 7);
    for (int f = 0; f < c.speech_frames; ++f) {
      ASSERT_EQ(FrameVad::Process(vad.get(), 16000, &vowel[f * frame], frame),
                1);
      ASSERT_EQ(vad->last_decision(), 1);
    }
    // The band filters ring for a frame or so after the sound stops; the
    // hang-over starts with the first frame the models call non-speech.
    const std::vector<int16_t> zeros(frame, 0);
    int ring = 0;
    while (FrameVad::Process(vad.get(), 16000, zeros.data(), frame) == 1 &&
           vad->last_decision() == 1 && ring < 5) {
      ++ring;
    }
    EXPECT_LT(ring, 3);
    EXPECT_EQ(vad->last_decision(), 2 + c.hang_over);
    for (int f = 1; f < c.hang_over; ++f) {
      EXPECT_EQ(FrameVad::Process(vad.get(), 16000, zeros.data(), frame), 1)
          << f;
      EXPECT_EQ(vad->last_decision(), 2 + c.hang_over - f) << f;
    }
    EXPECT_EQ(FrameVad::Process(vad.get(), 16000, zeros.data(), frame), 0);
    EXPECT_EQ(vad->last_decision(), 0);
  }
}

TEST(FrameVadTest, SilenceUpdatesNothing) {
  const std::vector<int16_t> speech = SpeechFixture();
  VadPtr direct = NewVad(0);
  VadPtr after_silence = NewVad(0);
  const std::vector<int16_t> zeros(160 * 40, 0);
  for (int v : Decisions(after_silence.get(), 16000, zeros, 160)) {
    EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(after_silence->frame_counter, 0);
  EXPECT_EQ(std::memcmp(after_silence->noise_means, direct->noise_means,
                        sizeof(direct->noise_means)),
            0);
  EXPECT_EQ(Decisions(after_silence.get(), 16000, speech, 160),
            Decisions(direct.get(), 16000, speech, 160));
  EXPECT_GT(direct->frame_counter, 300);
}

TEST(FrameVadTest, LowerAndHigherRatesRunTheEightKilohertzPath) {
  const std::vector<int16_t> speech = SpeechFixture();
  // 16 kHz is the by-two down-sampler, states 0-1, then the 8 kHz path.
  std::vector<int16_t> at_8k(speech.size() / 2);
  int32_t state[2] = {0, 0};
  VadDownsampleBy2(speech.data(), speech.size(), at_8k.data(), state);
  for (size_t frame_ms : {10, 20, 30}) {
    SCOPED_TRACE(frame_ms);
    VadPtr wide = NewVad(1);
    VadPtr narrow = NewVad(1);
    const std::vector<int> d16 =
        Decisions(wide.get(), 16000, speech, 16 * frame_ms);
    EXPECT_EQ(d16, Decisions(narrow.get(), 8000, at_8k, 8 * frame_ms));
  }
  // 32 kHz: down-sampler states 2-3 to 16 kHz, then the 16 kHz path.
  std::vector<int16_t> at_32k(speech.size() * 2);
  for (size_t i = 0; i < speech.size(); ++i) {
    const int next = i + 1 < speech.size() ? speech[i + 1] : 0;
    at_32k[2 * i] = speech[i];
    at_32k[2 * i + 1] = static_cast<int16_t>((speech[i] + next) / 2);
  }
  std::vector<int16_t> halved(speech.size());
  int32_t state32[2] = {0, 0};
  VadDownsampleBy2(at_32k.data(), at_32k.size(), halved.data(), state32);
  VadPtr at32 = NewVad(2);
  VadPtr at16 = NewVad(2);
  const std::vector<int> d32 = Decisions(at32.get(), 32000, at_32k, 640);
  EXPECT_EQ(d32, Decisions(at16.get(), 16000, halved, 320));
  size_t speech_frames = 0;
  for (int v : d32) {
    speech_frames += v == 1;
  }
  EXPECT_GT(speech_frames, d32.size() / 2);
}

TEST(FrameVadTest, DownsamplerAndGaussianArithmetic) {
  const int16_t in[] = {1000, 2000, 0, 0};
  int16_t out[2];
  int32_t state[2] = {0, 0};
  VadDownsampleBy2(in, 4, out, state);
  EXPECT_EQ(out[0], 320 + 169);
  EXPECT_EQ(out[1], 295 + 971);
  EXPECT_EQ(state[0], -377);
  EXPECT_EQ(state[1], -329);

  struct Case {
    int16_t x, mean, std;
    int32_t probability;
    int16_t delta;
  };
  const Case cases[] = {
      {500, 4000, 512, 256 * 1024, 0},  // at the mean: 1 / s in Q20
      {600, 4000, 512, 256 * 317, 800},
      {400, 4000, 512, 256 * 317, -800},
      {1500, 4000, 512, 0, 8000},  // exponent beyond the table: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    int16_t delta = 0;
    EXPECT_EQ(FrameVadGaussianProbability(c.x, c.mean, c.std, &delta),
              c.probability);
    EXPECT_EQ(delta, c.delta);
  }
}

TEST(FrameVadTest, RefusedCallsAndModes) {
  VadPtr fresh(FrameVad::Create());
  const std::vector<int16_t> frame(1440, 100);
  EXPECT_EQ(FrameVad::Process(fresh.get(), 16000, frame.data(), 160), -1);
  EXPECT_EQ(FrameVad::SetMode(fresh.get(), 1), -1);
  EXPECT_EQ(FrameVad::Init(nullptr), -1);
  EXPECT_EQ(FrameVad::SetMode(nullptr, 1), -1);
  EXPECT_EQ(FrameVad::Process(nullptr, 16000, frame.data(), 160), -1);
  FrameVad::Free(nullptr);

  VadPtr vad = NewVad(2);
  EXPECT_EQ(FrameVad::SetMode(vad.get(), 4), -1);
  EXPECT_EQ(FrameVad::SetMode(vad.get(), -1), -1);
  EXPECT_EQ(vad->individual[0], 82);  // mode 2 stays
  EXPECT_EQ(vad->total[1], 260);
  EXPECT_EQ(FrameVad::Process(vad.get(), 16000, nullptr, 160), -1);

  struct Case {
    int rate;
    size_t length;
    int valid;
  };
  const Case cases[] = {
      {8000, 80, 0},     {8000, 240, 0},   {8000, 100, -1},  {16000, 160, 0},
      {16000, 320, 0},   {16000, 480, 0},  {16000, 159, -1}, {16000, 640, -1},
      {32000, 960, 0},   {32000, 160, -1}, {48000, 480, 0},  {48000, 960, 0},
      {48000, 1440, 0},  {48000, 500, -1}, {44100, 441, -1}, {0, 0, -1},
      {-16000, 160, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    SCOPED_TRACE(c.length);
    EXPECT_EQ(FrameVad::ValidRateAndFrameLength(c.rate, c.length), c.valid);
    if (c.valid != 0) {
      EXPECT_EQ(FrameVad::Process(vad.get(), c.rate, frame.data(), c.length),
                -1);
    }
  }
  EXPECT_EQ(vad->frame_counter, 0);  // refused frames change nothing
}

TEST(FrameVadTest, FortyEightKilohertzWaitsForItsResampler) {
  // The fixed-point 48 to 8 kHz path is not in the voice library yet: the
  // frame is refused, not judged on a different signal.
  VadPtr vad = NewVad(0);
  const std::vector<int16_t> vowel = Vowel(48000, 480, 3);
  EXPECT_EQ(FrameVad::Process(vad.get(), 48000, vowel.data(), 480), -1);
  EXPECT_EQ(vad->frame_counter, 0);
}

}  // namespace
}  // namespace nbr
