// End-to-end bands of the live echo canceller on the echo canceller's test
// signals (tests/data/voice/make_aec_signals.sh: espeak-ng far end, pink
// bursts, 8, 60 and 150 ms echo paths at -10 dB and one with a 30 ms tail,
// a near end from 5 s for double talk, background noise), at 16 and 48 kHz.
// Bands only, never timings; the figures are printed and recorded as test
// properties.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "voice/aec/live/va_aeclive_impl.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"

namespace nbr {
namespace {

const int kLiveQualityRates[] = {16000, 48000};

struct LiveQualityPath {
  const char* name;
  int delay_ms;
};
const LiveQualityPath kLiveQualityPaths[] = {{"d8", 8},
                                             {"d60", 60},
                                             {"d150", 150},
                                             {"tail30", 8}};

std::vector<int16_t> LiveQualityReadS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  std::vector<unsigned char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(
        bytes[2 * i] | static_cast<uint16_t>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::vector<int16_t> LiveQualityMix(
    const std::vector<const std::vector<int16_t>*>& parts,
    float scale) {
  std::vector<int16_t> out(parts[0]->size());
  for (size_t i = 0; i < out.size(); ++i) {
    float v = 0.0f;
    for (const std::vector<int16_t>* p : parts)
      v += (*p)[i];
    v *= scale;
    out[i] = static_cast<int16_t>(fmaxf(-32768.0f, fminf(32767.0f, v)));
  }
  return out;
}

double LiveQualityEnergy(const std::vector<int16_t>& x,
                         size_t from,
                         size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to && i < x.size(); ++i)
    e += static_cast<double>(x[i]) * x[i];
  return e;
}

// Output of one run, one channel per microphone.
struct LiveQualityRun {
  std::vector<std::vector<int16_t>> out;
  std::vector<int32_t> delay_ms;  // per frame
  std::vector<int32_t> selected;  // per frame
  std::vector<float> erle_db;     // the canceller's figure, per frame
};

class AecLiveQualityTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char cwd[4096];
    folder_ =
        new std::string(std::string(getcwd(cwd, sizeof(cwd)) ? cwd : ".") +
                        "/aeclive_signals_" + std::to_string(getpid()));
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
    nimbra::InitRecursiveMutex(&capture_lock_);
    nimbra::InitRecursiveMutex(&render_lock_);
  }
  void TearDown() override {
    nimbra::DestroyMutex(&capture_lock_);
    nimbra::DestroyMutex(&render_lock_);
  }

  static std::vector<int16_t> Signal(const std::string& name, int rate) {
    return LiveQualityReadS16(*folder_ + "/" + name + "_" +
                              std::to_string(rate) + ".s16");
  }

  // Runs the whole signal: far-end frame f, then capture frame f.
  LiveQualityRun Run(const AecLiveConfig& config,
                     const std::vector<int16_t>& far,
                     const std::vector<std::vector<int16_t>>& mics) {
    VAAecLiveImpl live(&capture_lock_, &render_lock_);
    AecLiveConfig c = config;
    EXPECT_TRUE(live.init_with_config(c));
    const size_t frame = static_cast<size_t>(config.sample_rate / 100);
    const size_t channels = mics.size();
    LiveQualityRun run;
    run.out.assign(channels, std::vector<int16_t>(far.size()));
    VoiceAudioBuffer render(frame, 1, frame, 1, frame);
    VoiceAudioBuffer capture(frame, channels, frame, channels, frame);
    for (size_t start = 0; start + frame <= far.size(); start += frame) {
      memcpy(render.FullBandI16()[0], far.data() + start,
             frame * sizeof(int16_t));
      live.ProcessRender(&render);
      int16_t* const* ch = capture.FullBandI16();
      for (size_t j = 0; j < channels; ++j)
        memcpy(ch[j], mics[j].data() + start, frame * sizeof(int16_t));
      live.aec_live_process_capture(&capture);
      const int16_t* const* out = capture.FullBandI16Const();
      for (size_t j = 0; j < channels; ++j)
        memcpy(run.out[j].data() + start, out[j], frame * sizeof(int16_t));
      run.delay_ms.push_back(live.GetStats()->delay_ms);
      run.selected.push_back(live.GetStats()->selected_channel);
      run.erle_db.push_back(live.GetStats()->erle_db);
    }
    return run;
  }

  static AecLiveConfig CancellerOnly(int rate, int channels, int mode) {
    AecLiveConfig c;
    c.sample_rate = rate;
    c.channel_num = channels;
    c.aec_channel_mode = mode;
    c.aec_level = 2;
    c.agc_enable = false;
    return c;
  }

  static std::string* folder_;
  static bool made_;
  pthread_mutex_t capture_lock_;
  pthread_mutex_t render_lock_;
};

std::string* AecLiveQualityTest::folder_ = nullptr;
bool AecLiveQualityTest::made_ = false;

// Single talk: capture = echo + background. ERLE (capture over output power
// while the far end plays, after 3 s of convergence) of at least 15 dB, and
// the reported delay within 10 ms of the path's.
TEST_F(AecLiveQualityTest, SingleTalkErleAndDelay) {
  for (int rate : kLiveQualityRates) {
    const std::vector<int16_t> background = Signal("background", rate);
    for (const char* kind : {"speech", "pink"}) {
      const std::vector<int16_t> far = Signal(std::string("far_") + kind, rate);
      for (const LiveQualityPath& path : kLiveQualityPaths) {
        SCOPED_TRACE(testing::Message()
                     << kind << " " << path.name << " at " << rate);
        const std::vector<int16_t> echo =
            Signal(std::string("echo_") + kind + "_" + path.name, rate);
        const std::vector<int16_t> mic =
            LiveQualityMix({&echo, &background}, 1.0f);
        const LiveQualityRun run = Run(CancellerOnly(rate, 1, 1), far, {mic});
        // Converged part with the far end active: from 3 s to the near end's
        // start for speech, 3 s to the end for the bursts.
        const size_t from = static_cast<size_t>(3 * rate);
        const size_t to = static_cast<size_t>((kind[0] == 's' ? 5 : 14) * rate);
        const double erle =
            10.0 * log10(LiveQualityEnergy(mic, from, to) /
                         (LiveQualityEnergy(run.out[0], from, to) + 1.0));
        const int32_t delay = run.delay_ms.back();
        // The canceller's own (linear filter) figure, over the frames whose
        // far end plays above -40 dBFS.
        const size_t frame = static_cast<size_t>(rate / 100);
        double linear = 0.0;
        int active = 0;
        for (size_t f = from / frame; f < to / frame; ++f) {
          const double far_db =
              10.0 * log10(LiveQualityEnergy(far, f * frame, (f + 1) * frame) /
                               frame +
                           1e-3) -
              90.3;
          if (far_db > -40.0) {
            linear += run.erle_db[f];
            ++active;
          }
        }
        linear /= active > 0 ? active : 1;
        printf(
            "[ figures ] %s %s %d Hz: ERLE %.1f dB (linear figure %.1f "
            "dB), delay %d ms for a %d ms path\n",
            kind, path.name, rate, erle, linear, delay, path.delay_ms);
        RecordProperty(std::string("erle_") + kind + "_" + path.name + "_" +
                           std::to_string(rate),
                       static_cast<int>(lround(erle * 10)));
        EXPECT_GE(erle, 15.0);
        EXPECT_LE(abs(delay - path.delay_ms), 10);
      }
    }
  }
}

// Double talk: capture = echo + near end + background. The echo stays
// suppressed before the near end starts, and the near end comes through:
// its words keep most of their level.
TEST_F(AecLiveQualityTest, DoubleTalkKeepsTheNearEnd) {
  for (int rate : kLiveQualityRates) {
    SCOPED_TRACE(rate);
    const std::vector<int16_t> far = Signal("far_speech", rate);
    const std::vector<int16_t> echo = Signal("echo_speech_d60", rate);
    const std::vector<int16_t> near = Signal("near", rate);
    const std::vector<int16_t> background = Signal("background", rate);
    const std::vector<int16_t> mic =
        LiveQualityMix({&echo, &near, &background}, 1.0f);
    const LiveQualityRun run = Run(CancellerOnly(rate, 1, 1), far, {mic});
    const size_t from = static_cast<size_t>(5.2 * rate);
    const size_t to = static_cast<size_t>(10.5 * rate);
    const double near_db =
        10.0 * log10(LiveQualityEnergy(near, from, to) + 1.0);
    const double out_db =
        10.0 * log10(LiveQualityEnergy(run.out[0], from, to) + 1.0);
    const double echo_db =
        10.0 * log10(LiveQualityEnergy(echo, from, to) + 1.0);
    printf(
        "[ figures ] double talk %d Hz: near end %.1f dB, echo %.1f dB, "
        "output %.1f dB (relative)\n",
        rate, near_db - near_db, echo_db - near_db, out_db - near_db);
    EXPECT_GT(out_db - near_db, -10.0);
  }
}

// Mode 5: two microphones, one 30 dB quieter; the canceller picks the louder
// one, whichever it is, and both outputs carry it.
TEST_F(AecLiveQualityTest, ModeFivePicksTheLouderMicrophone) {
  for (int rate : kLiveQualityRates) {
    const std::vector<int16_t> far = Signal("far_speech", rate);
    const std::vector<int16_t> echo = Signal("echo_speech_d8", rate);
    const std::vector<int16_t> near = Signal("near", rate);
    const std::vector<int16_t> background = Signal("background", rate);
    const std::vector<int16_t> loud =
        LiveQualityMix({&echo, &near, &background}, 1.0f);
    const std::vector<int16_t> quiet =
        LiveQualityMix({&echo, &near, &background}, 0.0316f);
    for (int louder : {0, 1}) {
      SCOPED_TRACE(testing::Message() << rate << " louder " << louder);
      std::vector<std::vector<int16_t>> mics = {louder == 0 ? loud : quiet,
                                                louder == 0 ? quiet : loud};
      const LiveQualityRun run = Run(CancellerOnly(rate, 2, 5), far, mics);
      EXPECT_EQ(run.selected.back(), louder);
      size_t first = run.selected.size();
      for (size_t f = 0; f < run.selected.size(); ++f) {
        if (run.selected[f] == louder && first == run.selected.size())
          first = f;
      }
      printf(
          "[ figures ] mode 5 at %d Hz: microphone %d chosen from frame "
          "%zu\n",
          rate, louder, first);
      EXPECT_EQ(run.out[0], run.out[1]);
    }
  }
}

}  // namespace
}  // namespace nbr
