#include "voice/dsp/phase_vocoder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

constexpr double kVocoderTestPi = 3.14159265358979323846;

struct VocoderDeleter {
  void operator()(PhaseVocoder* v) const { PhaseVocoderFree(v); }
};
using VocoderPtr = std::unique_ptr<PhaseVocoder, VocoderDeleter>;

VocoderPtr MakeVocoder(size_t channels, size_t hop) {
  return VocoderPtr(
      PhaseVocoderCreate(channels, hop, static_cast<float>(hop * 100)));
}

size_t InputHop(const PhaseVocoder* v) {
  size_t in = 0, out = 0;
  PhaseVocoderGetHops(v, &in, &out);
  return in;
}

// Runs one mono call; the output has the vocoder's output hop.
int RunMono(PhaseVocoder* v, const float* in, size_t count, float* out) {
  const float* inputs[] = {in};
  float* outputs[] = {out};
  return PhaseVocoderProcess(v, inputs, count, outputs, 480);
}

TEST(PhaseVocoderTest, ShapeFollowsTheOutputHop) {
  struct Case {
    size_t hop;
    size_t frame_length;
    size_t max_peaks;
  };
  for (const Case& c : {Case{480, 2048, 341}, Case{160, 1024, 170},
                        Case{441, 2048, 341}, Case{1, 4, 0}}) {
    VocoderPtr v = MakeVocoder(1, c.hop);
    ASSERT_NE(v, nullptr) << c.hop;
    EXPECT_EQ(PhaseVocoderFrameLength(v.get()), c.frame_length) << c.hop;
    EXPECT_EQ(PhaseVocoderMaxPeaks(v.get()), c.max_peaks) << c.hop;
    // Neutral at creation.
    EXPECT_EQ(InputHop(v.get()), c.hop);
    EXPECT_EQ(PhaseVocoderSynthesisHop(v.get()), c.hop);
    EXPECT_EQ(PhaseVocoderStep(v.get()), 1.0f);
    EXPECT_EQ(PhaseVocoderPowerThreshold(v.get()), 0u);
  }
  EXPECT_EQ(MakeVocoder(0, 480), nullptr);
  EXPECT_EQ(MakeVocoder(1, 0), nullptr);
  EXPECT_EQ(MakeVocoder(1, kPhaseVocoderMaxHop + 1), nullptr);
}

TEST(PhaseVocoderTest, ParametersSetHopsOrAreRefused) {
  struct Case {
    uint32_t number;
    float value;
    int result;
    size_t input_hop;
    size_t synthesis_hop;
    float read_back;  // of the same number
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {0, 3.0f, -1, 480, 480, 1.0f},
      {0, 2.0f, 0, 240, 480, 2.0f},
      {0, 0.5f, 0, 960, 480, 0.5f},
      {0, 0.49f, -1, 480, 480, 1.0f},
      {0, nan, -1, 480, 480, 1.0f},
      {1, 2.0f, 0, 480, 960, 2.0f},
      {1, 0.4f, -1, 480, 480, 1.0f},
      {2, 0.5f, 0, 240, 480, 0.5f},
      {2, 1.5f, 0, 720, 480, 1.5f},
      {2, 2.5f, -1, 480, 480, 1.0f},
      {2, nan, -1, 480, 480, 1.0f},
      {3, 12.0f, 0, 480, 960, 12.0f},
      {3, -12.0f, 0, 480, 240, -12.0f},
      // 2^(7/12) x 480 = 719.19.
      {3, 7.0f, 0, 480, 719, 12.0f * std::log2(719.0f / 480.0f)},
      {3, 13.0f, -1, 480, 480, 0.0f},
      {3, -12.5f, -1, 480, 480, 0.0f},
      {3, nan, -1, 480, 480, 0.0f},
      {4, 32768.0f, 0, 480, 480, 32768.0f},
      // Numbers above 4 change nothing.
      {5, 9.0f, 0, 480, 480, 0.0f},
  };
  for (const Case& c : cases) {
    VocoderPtr v = MakeVocoder(1, 480);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(PhaseVocoderSetParam(v.get(), c.number, c.value), c.result)
        << c.number << " " << c.value;
    EXPECT_EQ(InputHop(v.get()), c.input_hop) << c.number << " " << c.value;
    EXPECT_EQ(PhaseVocoderSynthesisHop(v.get()), c.synthesis_hop)
        << c.number << " " << c.value;
    EXPECT_FLOAT_EQ(PhaseVocoderGetParam(v.get(), c.number), c.read_back)
        << c.number << " " << c.value;
  }
  VocoderPtr v = MakeVocoder(1, 480);
  ASSERT_EQ(PhaseVocoderSetParam(v.get(), 3, 12.0f), 0);
  EXPECT_EQ(PhaseVocoderStep(v.get()), 2.0f);
  ASSERT_EQ(PhaseVocoderSetParam(v.get(), 4, 32768.0f), 0);
  EXPECT_EQ(PhaseVocoderPowerThreshold(v.get()), 1073u);
  ASSERT_EQ(PhaseVocoderSetParam(v.get(), 4, std::nanf("")), 0);
  EXPECT_EQ(PhaseVocoderPowerThreshold(v.get()), 0u);
  ASSERT_EQ(PhaseVocoderSetParam(v.get(), 4, INFINITY), 0);
  EXPECT_EQ(PhaseVocoderPowerThreshold(v.get()), UINT64_MAX);
}

TEST(PhaseVocoderTest, MismatchedCountsAreRefusedAndChangeNothing) {
  VocoderPtr v = MakeVocoder(1, 480);
  ASSERT_EQ(PhaseVocoderSetParam(v.get(), 2, 1.5f), 0);
  std::vector<float> in(721, 100.0f), out(480, -5.0f);
  EXPECT_EQ(RunMono(v.get(), in.data(), 721, out.data()), -1);
  EXPECT_EQ(RunMono(v.get(), in.data(), 480, out.data()), -1);
  const float* inputs[] = {in.data()};
  float* outputs[] = {out.data()};
  EXPECT_EQ(PhaseVocoderProcess(v.get(), inputs, 720, outputs, 479), -1);
  EXPECT_EQ(PhaseVocoderProcess(v.get(), nullptr, 720, outputs, 480), -1);
  for (float value : out)
    ASSERT_EQ(value, -5.0f);
  EXPECT_EQ(RunMono(v.get(), in.data(), 720, out.data()), 0);
}

TEST(PhaseVocoderTest, SilenceHasNoPeaksAndStaysSilent) {
  VocoderPtr v = MakeVocoder(1, 480);
  ASSERT_EQ(PhaseVocoderSetParam(v.get(), 3, 5.0f), 0);
  std::vector<float> in(480, 0.0f), out(480, 1.0f);
  for (int frame = 0; frame < 6; ++frame) {
    ASSERT_EQ(RunMono(v.get(), in.data(), 480, out.data()), 0);
    EXPECT_EQ(PhaseVocoderPeakCount(v.get()), 0u);
    for (float value : out)
      ASSERT_EQ(value, 0.0f);
  }
  // A tone has peaks.
  for (int i = 0; i < 480; ++i)
    in[i] = static_cast<float>(8000 * std::sin(2 * kVocoderTestPi * i / 48));
  ASSERT_EQ(RunMono(v.get(), in.data(), 480, out.data()), 0);
  EXPECT_GT(PhaseVocoderPeakCount(v.get()), 0u);
}

// At neutral speed and pitch every rotation is 1: the output is the input
// delayed by N - H samples, whatever the phases of its partials, times the
// overlap-add gain of the squared window. A hop of 480 does not divide the
// 2048-point frame, so that gain ripples by under 1 % with period H.
TEST(PhaseVocoderTest, NeutralSettingsReconstructTheInputLate) {
  VocoderPtr v = MakeVocoder(1, 480);
  ASSERT_EQ(PhaseVocoderSetParam(v.get(), 4, 32768.0f), 0);
  const size_t n = 2048, h = 480, delay = n - h;
  std::vector<double> ripple(h, 0.0);
  for (size_t i = 0; i < h; ++i) {
    for (size_t p = i; p < n; p += h)
      ripple[i] += 0.5 - 0.5 * std::cos(2 * kVocoderTestPi * p / n);
    ripple[i] *= 2.0 * h / n;
  }
  std::vector<float> input(h * 40), output(h * 40);
  for (size_t i = 0; i < input.size(); ++i) {
    input[i] = static_cast<float>(
        6000 * std::sin(2 * kVocoderTestPi * 440 * i / 48000) +
        3000 * std::sin(2 * kVocoderTestPi * 1234 * i / 48000 + 1.0) +
        1000 * std::sin(2 * kVocoderTestPi * 5100 * i / 48000 + 2.0));
  }
  for (size_t f = 0; f < 40; ++f) {
    ASSERT_EQ(RunMono(v.get(), input.data() + f * h, h, output.data() + f * h),
              0);
  }
  double worst = 0, worst_plain = 0;
  for (size_t i = delay + n; i < output.size(); ++i) {
    const double expected = input[i - delay] * ripple[i % h];
    worst = std::max(worst, std::fabs(output[i] - expected));
    worst_plain =
        std::max(worst_plain,
                 std::fabs(static_cast<double>(output[i]) - input[i - delay]));
  }
  EXPECT_LT(worst, 1.0);          // of an amplitude up to 10000
  EXPECT_LT(worst_plain, 100.0);  // the ripple alone: below 1 %
}

TEST(PhaseVocoderTest, ChannelsAreProcessedIndependently) {
  VocoderPtr stereo = MakeVocoder(2, 480);
  VocoderPtr left = MakeVocoder(1, 480);
  VocoderPtr right = MakeVocoder(1, 480);
  for (PhaseVocoder* v : {stereo.get(), left.get(), right.get()}) {
    ASSERT_EQ(PhaseVocoderSetParam(v, 3, 4.0f), 0);
    ASSERT_EQ(PhaseVocoderSetParam(v, 2, 1.25f), 0);
    ASSERT_EQ(PhaseVocoderSetParam(v, 4, 32768.0f), 0);
  }
  const size_t ha = InputHop(stereo.get());
  ASSERT_EQ(ha, 600u);
  std::vector<float> a(ha), b(ha), oa(480), ob(480), ra(480), rb(480);
  size_t t = 0;
  for (int frame = 0; frame < 12; ++frame) {
    for (size_t i = 0; i < ha; ++i, ++t) {
      a[i] = static_cast<float>(
          7000 * std::sin(2 * kVocoderTestPi * 300 * t / 48000.0));
      b[i] = static_cast<float>(
          (t % 97) * 50.0 - 2400.0 +
          2000 * std::sin(2 * kVocoderTestPi * 2500 * t / 48000.0));
    }
    const float* in2[] = {a.data(), b.data()};
    float* out2[] = {oa.data(), ob.data()};
    ASSERT_EQ(PhaseVocoderProcess(stereo.get(), in2, ha, out2, 480), 0);
    ASSERT_EQ(RunMono(left.get(), a.data(), ha, ra.data()), 0);
    ASSERT_EQ(RunMono(right.get(), b.data(), ha, rb.data()), 0);
    ASSERT_EQ(oa, ra) << frame;
    ASSERT_EQ(ob, rb) << frame;
  }
}

TEST(PhaseVocoderTest, InputAndOutputMayBeTheSameBuffers) {
  VocoderPtr apart = MakeVocoder(1, 480);
  VocoderPtr same = MakeVocoder(1, 480);
  for (PhaseVocoder* v : {apart.get(), same.get()}) {
    ASSERT_EQ(PhaseVocoderSetParam(v, 3, -3.0f), 0);
    ASSERT_EQ(PhaseVocoderSetParam(v, 2, 0.5f), 0);
  }
  std::vector<float> in(960), out(480), inplace(960);
  for (int frame = 0; frame < 8; ++frame) {
    for (int i = 0; i < 240; ++i) {
      in[i] = static_cast<float>(
          5000 * std::sin(2 * kVocoderTestPi * 700 * (frame * 240 + i) / 48e3));
      inplace[i] = in[i];
    }
    ASSERT_EQ(RunMono(apart.get(), in.data(), 240, out.data()), 0);
    ASSERT_EQ(RunMono(same.get(), inplace.data(), 240, inplace.data()), 0);
    for (int i = 0; i < 480; ++i)
      ASSERT_EQ(inplace[i], out[i]) << frame << " " << i;
  }
}

TEST(PhaseVocoderTest, ResetRestartsFromSilence) {
  VocoderPtr v = MakeVocoder(1, 480);
  std::vector<float> tone(480), out(480), first(480);
  for (int i = 0; i < 480; ++i)
    tone[i] = static_cast<float>(9000 * std::sin(2 * kVocoderTestPi * i / 40));
  ASSERT_EQ(RunMono(v.get(), tone.data(), 480, first.data()), 0);
  for (int f = 0; f < 5; ++f)
    ASSERT_EQ(RunMono(v.get(), tone.data(), 480, out.data()), 0);
  PhaseVocoderReset(v.get());
  ASSERT_EQ(RunMono(v.get(), tone.data(), 480, out.data()), 0);
  EXPECT_EQ(out, first);
  PhaseVocoderReset(nullptr);
}

TEST(PhaseVocoderTest, EveryFailedAllocationGivesNull) {
  // Fail each allocation of the creation in turn until one creation needs
  // no more than were allowed; leaks show under the address sanitizer.
  int failures = 0;
  for (int64_t k = 0; k < 64; ++k) {
    PhaseVocoderFailAllocationForTesting(k);
    PhaseVocoder* v = PhaseVocoderCreate(2, 480, 48000.0f);
    PhaseVocoderFailAllocationForTesting(-1);
    if (v != nullptr) {
      std::vector<float> in(480, 1.0f), out(480);
      const float* inputs[] = {in.data(), in.data()};
      float* outputs[] = {out.data(), out.data()};
      EXPECT_EQ(PhaseVocoderProcess(v, inputs, 480, outputs, 480), 0);
      PhaseVocoderFree(v);
      break;
    }
    ++failures;
  }
  EXPECT_GE(failures, 10);
  EXPECT_LT(failures, 64);
}

}  // namespace
}  // namespace nbr
