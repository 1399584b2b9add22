// Checks the echo canceller's test signals made by
// tests/data/voice/make_aec_signals.sh: levels, lengths, the near end's
// start, the far-end bursts, and the delay and gain of every echo path,
// measured here independently of the numpy script that made them.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace nbr {
namespace {

constexpr double kSignalSeconds = 14.0;
const int kSignalRates[] = {16000, 48000};

struct EchoPath {
  const char* name;
  double delay_ms;
  bool tail;
};
const EchoPath kEchoPaths[] = {{"d8", 8.0, false},
                               {"d60", 60.0, false},
                               {"d150", 150.0, false},
                               {"tail30", 8.0, true}};

// Little-endian int16 samples.
std::vector<double> ReadSignalS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  std::vector<unsigned char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  std::vector<double> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(
        bytes[2 * i] | static_cast<uint16_t>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::vector<float> ReadPathF32(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> out;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof(v)))
    out.push_back(v);
  return out;
}

double SignalEnergy(const std::vector<double>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i)
    e += x[i] * x[i];
  return e;
}

double SignalRmsDbfs(const std::vector<double>& x, size_t from, size_t to) {
  return 10.0 *
             log10(SignalEnergy(x, from, to) / static_cast<double>(to - from)) -
         20.0 * log10(32768.0);
}

double SignalPeakDbfs(const std::vector<double>& x) {
  double peak = 0.0;
  for (double v : x)
    peak = fmax(peak, fabs(v));
  return 20.0 * log10(peak / 32768.0);
}

// The lag, 0..max_lag samples, at which `echo` over [from, to) correlates
// best with `far`.
size_t BestEchoLag(const std::vector<double>& far,
                   const std::vector<double>& echo,
                   size_t from,
                   size_t to,
                   size_t max_lag) {
  size_t best = 0;
  double best_value = -1.0;
  const double* e = echo.data() + from;
  for (size_t lag = 0; lag <= max_lag && lag <= from; ++lag) {
    const double* f = far.data() + (from - lag);
    double c = 0.0;
    for (size_t n = 0; n < to - from; ++n)
      c += e[n] * f[n];
    if (fabs(c) > best_value) {
      best_value = fabs(c);
      best = lag;
    }
  }
  return best;
}

class AecSignalsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // In the test's working folder (the build tree under ctest), one per
    // process.
    char cwd[4096];
    folder_ =
        new std::string(std::string(getcwd(cwd, sizeof(cwd)) ? cwd : ".") +
                        "/aec_signals_" + std::to_string(getpid()));
    const std::string cmd =
        "command -v espeak-ng >/dev/null && command -v "
        "sox >/dev/null && sh '" VEXO_TEST_DATA_DIR
        "/voice/make_aec_signals.sh' '" +
        *folder_ + "' > '" + *folder_ + ".log' 2>&1";
    made_ = system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    const std::string cmd = "rm -rf '" + *folder_ + "' '" + *folder_ + ".log'";
    (void)system(cmd.c_str());
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(made_) << "make_aec_signals.sh failed; it needs espeak-ng, "
                          "sox and python3-numpy (scripts/install_deps.sh "
                          "--tests); see "
                       << *folder_ << ".log";
  }

  static std::vector<double> Signal(const std::string& name, int rate) {
    return ReadSignalS16(*folder_ + "/" + name + "_" + std::to_string(rate) +
                         ".s16");
  }

  static std::string* folder_;
  static bool made_;
};

std::string* AecSignalsTest::folder_ = nullptr;
bool AecSignalsTest::made_ = false;

TEST_F(AecSignalsTest, LevelsLengthsAndTiming) {
  for (int rate : kSignalRates) {
    SCOPED_TRACE(rate);
    const size_t length = static_cast<size_t>(kSignalSeconds * rate);
    const auto at = [rate](double seconds) {
      return static_cast<size_t>(seconds * rate);
    };
    const std::vector<double> speech = Signal("far_speech", rate);
    const std::vector<double> pink = Signal("far_pink", rate);
    const std::vector<double> near = Signal("near", rate);
    const std::vector<double> background = Signal("background", rate);
    ASSERT_EQ(speech.size(), length);
    ASSERT_EQ(pink.size(), length);
    ASSERT_EQ(near.size(), length);
    ASSERT_EQ(background.size(), length);

    EXPECT_NEAR(SignalPeakDbfs(speech), -6.0, 0.05);
    EXPECT_NEAR(SignalPeakDbfs(near), -12.0, 0.05);
    EXPECT_NEAR(SignalRmsDbfs(background, 0, length), -50.0, 0.1);
    // Far-end speech fills the first seconds; the near end starts at 5 s.
    EXPECT_GT(SignalRmsDbfs(speech, at(0.5), at(3.0)), -40.0);
    EXPECT_EQ(SignalEnergy(near, 0, at(5.0)), 0.0);
    EXPECT_GT(SignalRmsDbfs(near, at(5.0), at(10.0)), -45.0);
    // Bursts: on from 0.2 s for 0.6 s in every second, off in between.
    for (int second = 0; second < 13; ++second) {
      SCOPED_TRACE(second);
      EXPECT_NEAR(SignalRmsDbfs(pink, at(second + 0.25), at(second + 0.75)),
                  -20.0, 1.0);
      EXPECT_EQ(SignalEnergy(pink, at(second + 0.81), at(second + 1.19)), 0.0);
    }
  }
}

TEST_F(AecSignalsTest, EchoPathsHaveTheirDelaysAndGains) {
  for (int rate : kSignalRates) {
    const size_t length = static_cast<size_t>(kSignalSeconds * rate);
    const std::vector<double> pink = Signal("far_pink", rate);
    const std::vector<double> speech = Signal("far_speech", rate);
    for (const EchoPath& path : kEchoPaths) {
      SCOPED_TRACE(testing::Message() << path.name << " at " << rate);
      const size_t delay =
          static_cast<size_t>(lround(path.delay_ms * rate / 1000.0));
      const std::vector<double> echo_pink =
          Signal(std::string("echo_pink_") + path.name, rate);
      const std::vector<double> echo_speech =
          Signal(std::string("echo_speech_") + path.name, rate);
      ASSERT_EQ(echo_pink.size(), length);
      ASSERT_EQ(echo_speech.size(), length);

      // 100 ms of echo whose far end, even 150 ms back, lies inside the burst
      // of second 2; lags up to 170 ms.
      const size_t from = static_cast<size_t>(2.45 * rate);
      EXPECT_EQ(BestEchoLag(pink, echo_pink, from, from + rate / 10,
                            static_cast<size_t>(0.17 * rate)),
                delay);

      const double gain_pink = 10.0 * log10(SignalEnergy(echo_pink, 0, length) /
                                            SignalEnergy(pink, 0, length));
      const double gain_speech =
          10.0 * log10(SignalEnergy(echo_speech, 0, length) /
                       SignalEnergy(speech, 0, length));
      const std::vector<float> h =
          ReadPathF32(*folder_ + "/path_" + path.name + "_" +
                      std::to_string(rate) + ".f32");
      ASSERT_GT(h.size(), delay);
      double energy = 0.0;
      for (float v : h)
        energy += static_cast<double>(v) * v;
      EXPECT_NEAR(10.0 * log10(energy), -10.0, 0.01);
      if (!path.tail) {
        EXPECT_NEAR(gain_pink, -10.0, 0.2);
        EXPECT_NEAR(gain_speech, -10.0, 0.2);
        EXPECT_EQ(h.size(), delay + 1);
        EXPECT_NEAR(h[delay], 0.316228, 1e-5);
        continue;
      }
      // The direct tap carries 80 % of the energy; the tail lasts 30 ms and
      // decays by 60 dB. Through a tail the level depends on the spectrum.
      EXPECT_NEAR(20.0 * log10(h[delay]), -10.97, 0.01);
      const size_t tail = h.size() - delay - 1;
      EXPECT_EQ(tail, static_cast<size_t>(lround(0.03 * rate)));
      double first = 0.0, last = 0.0;
      const size_t slice = tail / 10;
      for (size_t i = 0; i < slice; ++i) {
        first += static_cast<double>(h[delay + 1 + i]) * h[delay + 1 + i];
        last += static_cast<double>(h[h.size() - 1 - i]) * h[h.size() - 1 - i];
      }
      EXPECT_LT(10.0 * log10(last / first), -45.0);
      EXPECT_NEAR(gain_pink, -10.0, 3.0);
      EXPECT_NEAR(gain_speech, -10.0, 3.0);
    }
  }
}

}  // namespace
}  // namespace nbr
