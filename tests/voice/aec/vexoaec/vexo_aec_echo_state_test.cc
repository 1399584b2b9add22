#include "voice/aec/vexoaec/vexo_aec_echo_state.h"

#include <math.h>

#include <complex>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

using EchoCpx = std::complex<float>;

TEST(VexoAecEchoStateTest, CreateCoversBinsOneToNineteen) {
  for (int fft : {320, 960}) {
    VexoAecEchoStateClassifier s;
    s.echo_state = 7;
    ASSERT_EQ(0, vexo_aec_echo_state_create(fft, &s));
    EXPECT_EQ(1, s.first_bin);
    EXPECT_EQ(20, s.end_bin);
    EXPECT_EQ(0, s.echo_state);
    EXPECT_EQ(0.0f, s.capture_term);
    EXPECT_EQ(0.0f, s.error_energy);
  }
  EXPECT_EQ(-1, vexo_aec_echo_state_create(320, nullptr));
}

// Energies placed in bin 5 (|E|^2 = error, |C|^2 = capture, gain g); bins
// outside 1..19 carry large values that must not count.
struct EchoStateCase {
  float error;
  float capture;
  float gain;
  int expected;
};

TEST(VexoAecEchoStateTest, EnergyAndRatioDecide) {
  const EchoStateCase cases[] = {
      {1000.0f, 1000.0f, 0.0f, 0},  // error equal to capture: r ~ 1
      {20.0f, 100.0f, 0.0f, 1},     // r = 0.2 but energy only 20
      {20.0f, 1000.0f, 0.0f, 1},
      {100.0f, 1000.0f, 0.0f, 2},  // r = 0.1
      {30.0f, 1000.0f, 0.0f, 1},   // r = 0.03
      {26.0f, 100.0f, 0.0f, 2},
      {100.0f, 110.0f, 0.0f, 0},  // r = 0.909
      {100.0f, 112.0f, 0.0f, 2},  // r = 0.893
      // The gains weight the capture: (g^2 + 1) |C|^2.
      {100.0f, 100.0f, 1.0f, 2},  // r = 0.5
      {100.0f, 100.0f, 0.0f, 0},
      {0.0f, 0.0f, 0.0f, 1},  // silence: r = 0
  };
  for (const EchoStateCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.error << " / " << c.capture << " g " << c.gain);
    std::vector<EchoCpx> cap(161), err(161);
    std::vector<float> g(161, c.gain);
    cap[0] = err[20] = EchoCpx(1e4f, 1e4f);
    err[0] = cap[20] = EchoCpx(-1e4f, 3e3f);
    // Split the energy over the real and imaginary parts.
    cap[5] = EchoCpx(sqrtf(c.capture / 2), -sqrtf(c.capture / 2));
    err[5] = EchoCpx(-sqrtf(c.error / 2), sqrtf(c.error / 2));
    VexoAecEchoStateClassifier s;
    ASSERT_EQ(0, vexo_aec_echo_state_create(320, &s));
    EXPECT_EQ(c.expected,
              vexo_aec_echo_state_classify(cap.data(), nullptr, err.data(),
                                           g.data(), 161, &s));
    EXPECT_EQ(c.expected, s.echo_state);
    EXPECT_NEAR(c.error, s.error_energy, 1e-3f * (c.error + 1));
    EXPECT_NEAR((c.gain * c.gain + 1) * c.capture, s.capture_term,
                1e-3f * (c.capture + 1));
  }
}

TEST(VexoAecEchoStateTest, EmptyBinRangeGivesOne) {
  VexoAecEchoStateClassifier s;
  ASSERT_EQ(0, vexo_aec_echo_state_create(1, &s));
  EXPECT_EQ(1, s.end_bin);
  std::vector<EchoCpx> cap(161, EchoCpx(100, 0)), err(161, EchoCpx(100, 0));
  std::vector<float> g(161, 0.0f);
  EXPECT_EQ(1, vexo_aec_echo_state_classify(cap.data(), nullptr, err.data(),
                                            g.data(), 161, &s));
  EXPECT_EQ(0.0f, s.error_energy);
  EXPECT_EQ(0.0f, s.capture_term);
}

TEST(VexoAecEchoStateTest, NullArgumentsChangeNothing) {
  VexoAecEchoStateClassifier s;
  ASSERT_EQ(0, vexo_aec_echo_state_create(320, &s));
  s.echo_state = 2;
  std::vector<EchoCpx> spec(161);
  std::vector<float> g(161);
  EXPECT_EQ(2, vexo_aec_echo_state_classify(nullptr, nullptr, spec.data(),
                                            g.data(), 161, &s));
  EXPECT_EQ(2, vexo_aec_echo_state_classify(spec.data(), nullptr, spec.data(),
                                            nullptr, 161, &s));
  EXPECT_EQ(0, vexo_aec_echo_state_classify(spec.data(), nullptr, spec.data(),
                                            g.data(), 161, nullptr));
  EXPECT_EQ(0, vexo_aec_echo_state_free(&s));
}

}  // namespace
}  // namespace nbr
