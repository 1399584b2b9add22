// The SILK encoder's control record checks, channel configuration and
// voice activity detection.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/tarsi/silk/check_control_input.h"
#include "codecs/tarsi/silk/control_codec.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/vad.h"
#include "gtest/gtest.h"

namespace silk_encoder_control_test {

using tarsi_silk::SilkEncControl;
using tarsi_silk::SilkEncoderFix;

SilkEncControl ValidRecord(int api_hz = 16000, int internal_hz = 16000) {
  SilkEncControl c;
  std::memset(&c, 0, sizeof(c));
  c.nChannelsAPI = 1;
  c.nChannelsInternal = 1;
  c.API_sampleRate = api_hz;
  c.maxInternalRate = internal_hz;
  c.minInternalRate = internal_hz;
  c.desiredInternalRate = internal_hz;
  c.payloadSize_ms = 20;
  c.targetBitRate = 24000;
  c.complexity = 10;
  c.maxBits = 4000;
  return c;
}

std::unique_ptr<SilkEncoderFix> NewEncoder() {
  auto enc = std::make_unique<SilkEncoderFix>();
  EXPECT_EQ(tarsi_silk::init_encoder_state(enc.get(), 0, 2), 0);
  return enc;
}

// Configures a new packet (the packet layer clears the flag per packet).
int Configure(SilkEncoderFix* enc, SilkEncControl* c) {
  enc->sCmn.configuredSincePacket = 0;
  return tarsi_silk::configure_encoder(enc, c, 0, 0, 0);
}

struct BadRecordCase {
  const char* what;
  void (*spoil)(SilkEncControl*);
  int expected;
};

class SilkCheckControlTest : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(SilkCheckControlTest, InvalidRecordReturnsItsCode) {
  SilkEncControl c = ValidRecord();
  ASSERT_EQ(tarsi_silk::check_encoder_control(&c), 0);
  GetParam().spoil(&c);
  EXPECT_EQ(tarsi_silk::check_encoder_control(&c), GetParam().expected)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Records,
    SilkCheckControlTest,
    ::testing::Values(
        BadRecordCase{"api 22050",
                      [](SilkEncControl* c) { c->API_sampleRate = 22050; },
                      SILK_ENC_FS_NOT_SUPPORTED},
        BadRecordCase{"internal 24000",
                      [](SilkEncControl* c) { c->maxInternalRate = 24000; },
                      SILK_ENC_FS_NOT_SUPPORTED},
        BadRecordCase{"desired below min",
                      [](SilkEncControl* c) { c->desiredInternalRate = 8000; },
                      SILK_ENC_FS_NOT_SUPPORTED},
        BadRecordCase{"30 ms",
                      [](SilkEncControl* c) { c->payloadSize_ms = 30; },
                      SILK_ENC_PACKET_SIZE_NOT_SUPPORTED},
        BadRecordCase{"loss 101",
                      [](SilkEncControl* c) { c->packetLossPercent = 101; },
                      SILK_ENC_INVALID_LOSS_RATE},
        BadRecordCase{"loss -1",
                      [](SilkEncControl* c) { c->packetLossPercent = -1; },
                      SILK_ENC_INVALID_LOSS_RATE},
        BadRecordCase{"dtx -1", [](SilkEncControl* c) { c->dtxEnabled = -1; },
                      SILK_ENC_INVALID_DTX_SETTING},
        BadRecordCase{"cbr 2", [](SilkEncControl* c) { c->cbrEnabled = 2; },
                      SILK_ENC_INVALID_CBR_SETTING},
        BadRecordCase{"fec 2",
                      [](SilkEncControl* c) { c->inBandFecEnabled = 2; },
                      SILK_ENC_INVALID_INBAND_FEC_SETTING},
        BadRecordCase{"2 internal of 1 api",
                      [](SilkEncControl* c) { c->nChannelsInternal = 2; },
                      SILK_ENC_INVALID_NUMBER_OF_CHANNELS_ERROR},
        BadRecordCase{"3 api channels",
                      [](SilkEncControl* c) { c->nChannelsAPI = 3; },
                      SILK_ENC_INVALID_NUMBER_OF_CHANNELS_ERROR},
        BadRecordCase{"complexity 11",
                      [](SilkEncControl* c) { c->complexity = 11; },
                      SILK_ENC_INVALID_COMPLEXITY_SETTING},
        BadRecordCase{"complexity -1",
                      [](SilkEncControl* c) { c->complexity = -1; },
                      SILK_ENC_INVALID_COMPLEXITY_SETTING}));

TEST(SilkCheckControlNullTest, NullRecordIsAnErrorNotAnAbort) {
  EXPECT_EQ(tarsi_silk::check_encoder_control(nullptr),
            SILK_ENC_INTERNAL_ERROR);
}

struct ComplexityCase {
  int complexity;
  int fs_khz;
  int search;
  int threshold;
  int pitch_order;
  int shaping_order;
  int lookahead;
  int states;
  int interpolate;
  int survivors;
  int warp;
};

class SilkComplexityTest : public ::testing::TestWithParam<ComplexityCase> {};

TEST_P(SilkComplexityTest, SettingsFollowTheTable) {
  const ComplexityCase k = GetParam();
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord(48000, k.fs_khz * 1000);
  c.complexity = k.complexity;
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  const auto& s = enc->sCmn;
  EXPECT_EQ(s.fs_kHz, k.fs_khz);
  EXPECT_EQ(s.Complexity, k.complexity);
  EXPECT_EQ(s.pitchSearchComplexity, k.search);
  EXPECT_EQ(s.pitchThreshold_Q16, k.threshold);
  EXPECT_EQ(s.pitchEstimationLPCOrder, k.pitch_order);
  EXPECT_EQ(s.shapingLPCOrder, k.shaping_order);
  EXPECT_EQ(s.shapeLookahead, k.lookahead);
  EXPECT_EQ(s.shapeWindowLength, 5 * k.fs_khz + 2 * k.lookahead);
  EXPECT_EQ(s.nStatesDelayedDecision, k.states);
  EXPECT_EQ(s.useInterpolatedNLSFs, k.interpolate);
  EXPECT_EQ(s.nlsfSurvivors, k.survivors);
  EXPECT_EQ(s.warpFactor_Q16, k.warp);
}

INSTANTIATE_TEST_SUITE_P(
    Rows,
    SilkComplexityTest,
    ::testing::Values(
        ComplexityCase{0, 16, 0, 52429, 6, 12, 48, 1, 0, 2, 0},
        ComplexityCase{1, 16, 1, 49807, 8, 14, 80, 1, 0, 3, 0},
        ComplexityCase{2, 12, 0, 52429, 6, 12, 36, 2, 0, 2, 0},
        ComplexityCase{3, 8, 1, 49807, 8, 14, 40, 2, 0, 4, 0},
        ComplexityCase{5, 16, 1, 48497, 10, 16, 80, 2, 1, 6, 983 * 16},
        ComplexityCase{6, 12, 1, 47186, 10, 20, 60, 3, 1, 8, 983 * 12},
        ComplexityCase{7, 16, 1, 47186, 12, 20, 80, 3, 1, 8, 983 * 16},
        // The pitch LPC order never exceeds the prediction order.
        ComplexityCase{10, 8, 2, 45875, 10, 24, 40, 4, 1, 16, 983 * 8},
        ComplexityCase{8, 16, 2, 45875, 16, 24, 80, 4, 1, 16, 983 * 16}));

struct GeometryCase {
  int payload_ms;
  int fs_khz;
  int frames;
  int nb_subfr;
  int frame_length;
  int pitch_window;
  int order;
};

class SilkGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(SilkGeometryTest, PacketAndRateGiveTheFrameLayout) {
  const GeometryCase k = GetParam();
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord(48000, k.fs_khz * 1000);
  c.payloadSize_ms = k.payload_ms;
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  const auto& s = enc->sCmn;
  EXPECT_EQ(s.framesPerPacket, k.frames);
  EXPECT_EQ(s.nb_subfr, k.nb_subfr);
  EXPECT_EQ(s.frame_length, k.frame_length);
  EXPECT_EQ(s.subfr_length * s.nb_subfr, s.frame_length);
  EXPECT_EQ(s.pitch_LPC_win_length, k.pitch_window);
  EXPECT_EQ(s.predictLPCOrder, k.order);
  EXPECT_EQ(s.ltp_mem_length, 20 * k.fs_khz);
  EXPECT_EQ(s.pitchLookahead, 2 * k.fs_khz);
  EXPECT_EQ(s.maxPitchLag, 18 * k.fs_khz);
  EXPECT_EQ(s.psNLSF_CB,
            k.fs_khz == 16 ? &tarsi_silk::kNlsfCbWb : &tarsi_silk::kNlsfCbNbMb);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts,
    SilkGeometryTest,
    ::testing::Values(GeometryCase{10, 16, 1, 2, 160, 224, 16},
                      GeometryCase{60, 8, 3, 4, 160, 192, 10},
                      GeometryCase{40, 12, 2, 4, 240, 288, 10},
                      GeometryCase{20, 16, 1, 4, 320, 384, 16}));

TEST(SilkConfigureTest, PacketDurationAloneKeepsRateAndQuantiserState) {
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord();
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  enc->sCmn.nsqState.sLPC_Q14[3] = 1234;
  enc->sCmn.nsqState_md[1].sLPC_Q14[3] = 77;
  enc->sCmn.targetRate_bps = 24000;
  c.payloadSize_ms = 40;
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  EXPECT_EQ(enc->sCmn.fs_kHz, 16);
  EXPECT_EQ(enc->sCmn.framesPerPacket, 2);
  EXPECT_EQ(enc->sCmn.nsqState.sLPC_Q14[3], 1234);
  EXPECT_EQ(enc->sCmn.nsqState_md[1].sLPC_Q14[3], 77);
  EXPECT_EQ(enc->sCmn.targetRate_bps, 0);
}

TEST(SilkConfigureTest, RateChangeResetsEveryQuantiserState) {
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord(48000, 16000);
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  enc->sCmn.nsqState.sLPC_Q14[3] = 1234;
  enc->sCmn.nsqState_md[2].nsqPrevLag = 300;
  enc->sCmn.mdcGainSmooth = 99;
  enc->sCmn.first_frame_after_reset = 0;
  // The allowed range excludes the current rate: the rate follows it.
  c.maxInternalRate = c.minInternalRate = c.desiredInternalRate = 8000;
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  EXPECT_EQ(enc->sCmn.fs_kHz, 8);
  EXPECT_EQ(enc->sCmn.nsqState.sLPC_Q14[3], 0);
  for (const auto& md : enc->sCmn.nsqState_md) {
    EXPECT_EQ(md.nsqPrevLag, 100);
    EXPECT_EQ(md.nsqPrevGain_Q16, 65536);
  }
  EXPECT_EQ(enc->sCmn.nsqState.nsqPrevLag, 100);
  EXPECT_EQ(enc->sCmn.mdcGainSmooth, 0);
  EXPECT_EQ(enc->sCmn.first_frame_after_reset, 1);
  EXPECT_EQ(enc->sShape.lastGainIndex, 10);
  EXPECT_EQ(enc->sCmn.frame_length, 160);
}

TEST(SilkConfigureTest, NothingChangesInsideAPacket) {
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord();
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  c.complexity = 0;
  c.payloadSize_ms = 60;
  ASSERT_EQ(tarsi_silk::configure_encoder(enc.get(), &c, 0, 0, 0), 0);
  EXPECT_EQ(enc->sCmn.Complexity, 10);
  EXPECT_EQ(enc->sCmn.packetSize_ms, 20);
}

TEST(SilkConfigureTest, ForcedRateOfTheSecondChannel) {
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord(48000, 16000);
  enc->sCmn.configuredSincePacket = 0;
  ASSERT_EQ(tarsi_silk::configure_encoder(enc.get(), &c, 0, 1, 12), 0);
  EXPECT_EQ(enc->sCmn.fs_kHz, 12);
  EXPECT_EQ(enc->sCmn.channelIndex, 1);
}

struct LbrrStep {
  int loss;
  int lbrr;
  int gain_increase;
  int main_rate_percent;  // the record's value after the packet
};

TEST(SilkConfigureTest, LbrrGainIncreaseOverConsecutivePackets) {
  const LbrrStep steps[] = {
      {0, 1, 7, 75},   // first LBRR packet
      {0, 1, 7, 75},   // consecutive, no loss
      {10, 1, 4, 75},  // (10 x 26214) >> 16 = 3
      {12, 1, 3, 74},  // main share 80 - 6
      {13, 1, 2, 74},  // floor of 2
      {40, 1, 2, 65},  // main share down to 65
      {40, 0, 2, 65},  // no LBRR: share left unchanged
      {40, 1, 7, 65},  // first LBRR packet again
      {11, 1, 3, 75},
  };
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord();
  c.inBandFecEnabled = 1;
  c.lbrrMainRatePercent = 0;
  for (const LbrrStep& s : steps) {
    c.packetLossPercent = s.loss;
    c.lbrrThisPacket = s.lbrr;
    ASSERT_EQ(Configure(enc.get(), &c), 0);
    EXPECT_EQ(enc->sCmn.lbrrActive, s.lbrr) << "loss " << s.loss;
    EXPECT_EQ(enc->sCmn.lbrrGainIncrease, s.gain_increase) << "loss " << s.loss;
    EXPECT_EQ(c.lbrrMainRatePercent, s.main_rate_percent) << "loss " << s.loss;
  }
}

TEST(SilkConfigureTest, BandwidthSwitchDownWaitsForPermission) {
  auto enc = NewEncoder();
  SilkEncControl c = ValidRecord(48000, 16000);
  c.minInternalRate = 8000;
  ASSERT_EQ(Configure(enc.get(), &c), 0);
  ASSERT_EQ(enc->sCmn.fs_kHz, 16);
  // Desired rate drops: the low-pass transition runs first.
  c.desiredInternalRate = 8000;
  enc->sCmn.configuredSincePacket = 0;
  ASSERT_EQ(tarsi_silk::configure_encoder(enc.get(), &c, 1, 0, 0), 0);
  EXPECT_EQ(enc->sCmn.fs_kHz, 16);
  EXPECT_EQ(enc->sCmn.lowpassState.mode, -2);
  EXPECT_EQ(enc->sCmn.lowpassState.transition_frame_no, 256);
  // Transition finished: the budget shrinks and the switch is announced.
  enc->sCmn.lowpassState.transition_frame_no = 0;
  c.maxBits = 1000;
  c.switchReady = 0;
  enc->sCmn.configuredSincePacket = 0;
  ASSERT_EQ(tarsi_silk::configure_encoder(enc.get(), &c, 1, 0, 0), 0);
  EXPECT_EQ(c.switchReady, 1);
  EXPECT_EQ(c.maxBits, 1000 - 1000 * 5 / 25);
  // The outer encoder allows it: one step down.
  c.encoderMaySwitch = 1;
  enc->sCmn.configuredSincePacket = 0;
  ASSERT_EQ(tarsi_silk::configure_encoder(enc.get(), &c, 1, 0, 0), 0);
  EXPECT_EQ(enc->sCmn.fs_kHz, 12);
}

TEST(SilkInitTest, InitialState) {
  auto enc = NewEncoder();
  EXPECT_EQ(enc->sCmn.first_frame_after_reset, 1);
  EXPECT_EQ(enc->sCmn.mdc_desp_num, 2);
  EXPECT_EQ(enc->sCmn.hpSmooth1_Q15,
            (tarsi_silk::lin_to_log(60 * 65536) - 2048) * 256);
  const int nl[4] = {5000, 2500, 1600, 1200};
  for (int b = 0; b < 4; b++) {
    EXPECT_EQ(enc->sCmn.vadState.nl[b], nl[b]);
    EXPECT_EQ(enc->sCmn.vadState.inv_nl[b], INT32_MAX / nl[b]);
    EXPECT_EQ(enc->sCmn.vadState.nrg_ratio_smth_q8[b], 25600);
  }
  EXPECT_EQ(enc->sCmn.vadState.counter, 15);
}

TEST(SilkSigprocTest, SqrtApproxAndSigmoid) {
  EXPECT_EQ(tarsi_silk::sqrt_approx(450), 21);
  EXPECT_EQ(tarsi_silk::sqrt_approx(449), 20);
  EXPECT_EQ(tarsi_silk::sqrt_approx(0), 0);
  EXPECT_EQ(tarsi_silk::sqrt_approx(-5), 0);
  EXPECT_EQ(tarsi_silk::sigmoid_q15(0), 16384);
  EXPECT_EQ(tarsi_silk::sigmoid_q15(1000), 32767);
  EXPECT_EQ(tarsi_silk::sigmoid_q15(-1000), 0);
  EXPECT_EQ(tarsi_silk::sigmoid_q15(INT32_MIN), 0);
  EXPECT_EQ(tarsi_silk::lin_to_log(1), 0);
  EXPECT_EQ(tarsi_silk::lin_to_log(1 << 30), 3840);
}

// Speech-like test signal: a harmonic tone with vibrato, syllable-rate
// amplitude modulation and a little noise.
std::vector<int16_t> SpeechLike(int fs_khz, int samples, double level) {
  std::vector<int16_t> out(samples);
  uint32_t seed = 12345;
  double phase = 0;
  for (int i = 0; i < samples; i++) {
    const double t = i / (fs_khz * 1000.0);
    const double f0 = 140 + 20 * std::sin(2 * M_PI * 5 * t);
    phase += 2 * M_PI * f0 / (fs_khz * 1000.0);
    double v = 0;
    for (int h = 1; h <= 6; h++)
      v += std::sin(h * phase) / h;
    v *= 0.6 + 0.4 * std::sin(2 * M_PI * 4 * t);
    seed = seed * 1664525u + 1013904223u;
    v += 0.05 * (static_cast<int32_t>(seed >> 16) - 32768) / 32768.0;
    out[i] = static_cast<int16_t>(level * v);
  }
  return out;
}

class SilkVadTest : public ::testing::Test {
 protected:
  void SetUpRate(int fs_khz, int frame_ms) {
    std::memset(&enc_, 0, sizeof(enc_));
    tarsi_silk::vad_init(&enc_.vadState);
    enc_.fs_kHz = fs_khz;
    enc_.frame_length = fs_khz * frame_ms;
    enc_.nb_subfr = frame_ms == 10 ? 2 : 4;
  }
  // Runs the detector over the signal frame by frame; returns the
  // activity of the last frame.
  int Run(const std::vector<int16_t>& x) {
    for (size_t i = 0; i + enc_.frame_length <= x.size();
         i += enc_.frame_length) {
      EXPECT_EQ(tarsi_silk::voice_activity(&enc_, &x[i]), 0);
    }
    return enc_.speechActivity_Q8;
  }
  tarsi_silk::SilkEncoderCommon enc_;
};

TEST_F(SilkVadTest, SilenceIsInactiveAndSpeechActive) {
  for (int fs_khz : {8, 12, 16}) {
    SetUpRate(fs_khz, 20);
    std::vector<int16_t> silence(fs_khz * 1000, 0);
    EXPECT_LT(Run(silence), 49) << fs_khz;
    const auto speech = SpeechLike(fs_khz, fs_khz * 1000, 8000);
    EXPECT_GE(Run(speech), 200) << fs_khz;
    for (int b = 0; b < 4; b++) {
      EXPECT_GE(enc_.inputQualityBands_Q15[b], 0);
      EXPECT_LE(enc_.inputQualityBands_Q15[b], 32767);
    }
    // Low-frequency energy gives a positive tilt.
    EXPECT_GT(enc_.inputTilt_Q15, 0) << fs_khz;
  }
}

// Steady quiet noise: the noise levels adapt to it, the activity falls
// below the threshold and the loud-frame floor stays out of the way.
TEST_F(SilkVadTest, SteadyQuietNoiseBecomesInactive) {
  SetUpRate(16, 20);
  std::vector<int16_t> noise(16000 * 4);
  uint32_t seed = 99;
  for (auto& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>((static_cast<int32_t>(seed >> 16) - 32768) / 512);
  }
  EXPECT_LT(Run(noise), 49);
}

TEST_F(SilkVadTest, LongestFrameIsAccepted) {
  SetUpRate(16, 30);
  ASSERT_EQ(enc_.frame_length, 480);
  const auto speech = SpeechLike(16, 480 * 20, 8000);
  EXPECT_GT(Run(speech), 100);
}

TEST(SilkVadDeathTest, FrameOfMoreThan480SamplesStops) {
  tarsi_silk::SilkEncoderCommon enc;
  std::memset(&enc, 0, sizeof(enc));
  tarsi_silk::vad_init(&enc.vadState);
  enc.fs_kHz = 16;
  enc.frame_length = 488;
  std::vector<int16_t> x(488, 0);
  EXPECT_DEATH(tarsi_silk::voice_activity(&enc, x.data()),
               "MAX_FRAME_LENGTH >= psEncC->frame_length");
}

TEST_F(SilkVadTest, LoudStationaryFrameKeepsTheActivityFloor) {
  // A steady loud tone: the noise estimate adapts to it and the computed
  // activity falls, but the loud-frame floor holds it at 49.
  SetUpRate(16, 20);
  std::vector<int16_t> tone(16000 * 30);
  for (size_t i = 0; i < tone.size(); i++)
    tone[i] =
        static_cast<int16_t>(3000 * std::sin(2 * M_PI * 300 * i / 16000.0));
  EXPECT_GE(Run(tone), 49);
}

}  // namespace silk_encoder_control_test
