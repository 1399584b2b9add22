// The SILK encoder's activity decision, LTP scaling and side-information
// coding, read back by the decoder's index reader.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/activity_decision.h"
#include "codecs/tarsi/silk/control_codec.h"
#include "codecs/tarsi/silk/decode_indices.h"
#include "codecs/tarsi/silk/encode_indices.h"
#include "gtest/gtest.h"

namespace silk_frame_decisions_test {

using tarsi_silk::SideInfoIndices;
using tarsi_silk::SilkEncControl;
using tarsi_silk::SilkEncoderControlFix;
using tarsi_silk::SilkEncoderFix;

std::unique_ptr<SilkEncoderFix> ConfiguredEncoder(int fs_khz, int packet_ms) {
  auto enc = std::make_unique<SilkEncoderFix>();
  tarsi_silk::init_encoder_state(enc.get(), 0, 1);
  SilkEncControl c;
  std::memset(&c, 0, sizeof(c));
  c.nChannelsAPI = c.nChannelsInternal = 1;
  c.API_sampleRate = 48000;
  c.maxInternalRate = c.minInternalRate = c.desiredInternalRate = fs_khz * 1000;
  c.payloadSize_ms = packet_ms;
  c.complexity = 5;
  EXPECT_EQ(tarsi_silk::configure_encoder(enc.get(), &c, 0, 0, 0), 0);
  return enc;
}

// Frames of silence keep the detector below the threshold; loud
// broadband frames put it well above.
struct ActivityCase {
  bool loud;   // loud speech-like frame (detector well above 49)
  int caller;  // caller's activity flag
  int expected_type;
  bool lowered;  // activity forced to 48
};

class SilkActivityDecisionTest : public ::testing::TestWithParam<ActivityCase> {
};

void FillFrame(SilkEncoderFix* enc, bool loud, int frame_no) {
  auto& c = enc->sCmn;
  for (int i = 0; i <= c.frame_length; i++) {
    const int n = frame_no * c.frame_length + i;
    c.inputBuffer[i] = loud ? static_cast<int16_t>(((n * 37) % 200 - 100) * 60 +
                                                   ((n * 7919) % 97) * 40)
                            : 0;
  }
}

TEST_P(SilkActivityDecisionTest, CallerAndDetectorMustAgree) {
  const ActivityCase k = GetParam();
  auto enc = ConfiguredEncoder(16, 20);
  for (int f = 0; f < 5; f++) {
    FillFrame(enc.get(), k.loud, f);
    tarsi_silk::encoder_activity_decision(enc.get(), k.caller);
  }
  EXPECT_EQ(enc->sCmn.indices.signal_type, k.expected_type);
  EXPECT_EQ(enc->sCmn.vadFlags[0], k.expected_type);
  if (k.lowered) {
    EXPECT_EQ(enc->sCmn.speechActivity_Q8, 48);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SilkActivityDecisionTest,
                         ::testing::Values(ActivityCase{true, 1, 1, false},
                                           ActivityCase{true, 0, 0, true},
                                           ActivityCase{false, 1, 0, false},
                                           ActivityCase{false, 0, 0, false}));

TEST(SilkActivityDecisionTest2, DtxStartsOnTheEleventhInactiveFrame) {
  auto enc = ConfiguredEncoder(16, 20);
  auto& c = enc->sCmn;
  for (int f = 1; f <= 30; f++) {
    c.inDtxPeriod = 1;  // the entry point's setting with DTX on
    FillFrame(enc.get(), false, f);
    tarsi_silk::encoder_activity_decision(enc.get(), 0);
    EXPECT_EQ(c.inactiveFrameCount, f);
    EXPECT_EQ(c.inDtxPeriod, f <= 10 ? 0 : 1) << "frame " << f;
  }
  // One active frame starts the count again.
  FillFrame(enc.get(), true, 0);
  tarsi_silk::encoder_activity_decision(enc.get(), 1);
  ASSERT_EQ(c.indices.signal_type, 1);
  EXPECT_EQ(c.inactiveFrameCount, 0);
  EXPECT_EQ(c.inDtxPeriod, 0);
  c.inDtxPeriod = 1;
  FillFrame(enc.get(), false, 1);
  tarsi_silk::encoder_activity_decision(enc.get(), 0);
  EXPECT_EQ(c.inactiveFrameCount, 1);
  EXPECT_EQ(c.inDtxPeriod, 0);
}

struct LtpScaleCase {
  int loss;
  int frames;
  int gain_q7;
  int cond;
  int index;
  int scale;
};

class SilkLtpScaleTest : public ::testing::TestWithParam<LtpScaleCase> {};

TEST_P(SilkLtpScaleTest, IndexAndScale) {
  const LtpScaleCase k = GetParam();
  auto enc = ConfiguredEncoder(16, 20);
  enc->sCmn.packetLossPercent = k.loss;
  enc->sCmn.framesPerPacket = k.frames;
  SilkEncoderControlFix ctl;
  std::memset(&ctl, 0, sizeof(ctl));
  ctl.LTPredCodGain_Q7 = k.gain_q7;
  tarsi_silk::ltp_scale_control(enc.get(), &ctl, k.cond);
  EXPECT_EQ(enc->sCmn.indices.ltp_scale_index, k.index);
  EXPECT_EQ(ctl.LTP_scale_Q14, k.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    SilkLtpScaleTest,
    ::testing::Values(LtpScaleCase{20, 1, 2000, 2, 0, 15565},
                      LtpScaleCase{20, 1, 2000, 0, 2, 8192},
                      LtpScaleCase{0, 1, 2000, 0, 1, 12288},  // 2000*51>>16
                      LtpScaleCase{0, 1, 600, 0, 0, 15565},
                      LtpScaleCase{10, 2, -500, 0, 0, 15565},
                      // Independent coding without LTP scaling.
                      LtpScaleCase{5, 1, 1300, 1, 0, 15565}));

// Random valid side information for the encoder's current layout.
SideInfoIndices RandomIndices(const tarsi_silk::SilkEncoderCommon& c,
                              std::mt19937* rng,
                              bool voiced_only) {
  auto pick = [rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(*rng);
  };
  SideInfoIndices ix;
  std::memset(&ix, 0, sizeof(ix));
  ix.signal_type = static_cast<int8_t>(voiced_only ? 2 : pick(0, 2));
  ix.quant_offset_type = static_cast<int8_t>(pick(0, 1));
  ix.gains_indices[0] = static_cast<int8_t>(pick(0, 40));
  for (int k = 1; k < 4; k++)
    ix.gains_indices[k] = static_cast<int8_t>(pick(0, 40));
  ix.nlsf_indices[0] = static_cast<int8_t>(pick(0, 31));
  for (int i = 1; i <= c.predictLPCOrder; i++)
    ix.nlsf_indices[i] = static_cast<int8_t>(pick(-10, 10));
  ix.nlsf_interp_coef_q2 =
      static_cast<int8_t>(c.nb_subfr == 4 ? pick(0, 4) : 4);
  ix.lag_index = static_cast<int16_t>(pick(0, 32 * (c.fs_kHz >> 1) - 1));
  ix.contour_index =
      static_cast<int8_t>(pick(0, c.nb_subfr == 4 ? (c.fs_kHz == 8 ? 10 : 33)
                                                  : (c.fs_kHz == 8 ? 2 : 11)));
  ix.per_index = static_cast<int8_t>(pick(0, 2));
  for (int k = 0; k < 4; k++)
    ix.ltp_index[k] = static_cast<int8_t>(pick(0, (8 << ix.per_index) - 1));
  ix.ltp_scale_index = static_cast<int8_t>(pick(0, 2));
  ix.seed = static_cast<int8_t>(pick(0, 3));
  return ix;
}

void ExpectSameIndices(const SideInfoIndices& a,
                       const SideInfoIndices& b,
                       const tarsi_silk::SilkEncoderCommon& c,
                       int cond) {
  EXPECT_EQ(a.signal_type, b.signal_type);
  EXPECT_EQ(a.quant_offset_type, b.quant_offset_type);
  for (int k = 0; k < c.nb_subfr; k++)
    EXPECT_EQ(a.gains_indices[k], b.gains_indices[k]) << k;
  for (int i = 0; i <= c.predictLPCOrder; i++)
    EXPECT_EQ(a.nlsf_indices[i], b.nlsf_indices[i]) << i;
  EXPECT_EQ(a.nlsf_interp_coef_q2, b.nlsf_interp_coef_q2);
  if (a.signal_type == 2) {
    EXPECT_EQ(a.lag_index, b.lag_index);
    EXPECT_EQ(a.contour_index, b.contour_index);
    EXPECT_EQ(a.per_index, b.per_index);
    for (int k = 0; k < c.nb_subfr; k++)
      EXPECT_EQ(a.ltp_index[k], b.ltp_index[k]);
    if (cond == 0) {
      EXPECT_EQ(a.ltp_scale_index, b.ltp_scale_index);
    }
  }
  EXPECT_EQ(a.seed, b.seed);
}

struct IndexLayout {
  int fs_khz;
  int packet_ms;
};

class SilkEncodeIndicesTest : public ::testing::TestWithParam<IndexLayout> {};

// A run of frames, the first coded independently and the rest
// conditionally, with active and inactive frames and LBRR copies, reads
// back identically and leaves both coders in the same state.
TEST_P(SilkEncodeIndicesTest, DecoderReadsBackEveryField) {
  const IndexLayout k = GetParam();
  auto enc = ConfiguredEncoder(k.fs_khz, k.packet_ms);
  auto& c = enc->sCmn;
  tarsi_silk::SilkDecoderState dec;
  std::memset(&dec, 0, sizeof(dec));
  dec.fs_kHz = c.fs_kHz;
  dec.nb_subfr = c.nb_subfr;
  dec.nlsf_cb = c.psNLSF_CB;
  dec.pitch_lag_low_bits_icdf = c.pitchLagLowBitsCdf;
  dec.pitch_contour_icdf = c.pitchContourCdf;

  std::mt19937 rng(k.fs_khz * 100 + k.packet_ms);
  constexpr int kFrames = 24;
  std::vector<SideInfoIndices> sent;
  std::vector<int> lbrr;
  std::vector<uint8_t> buf(4000);
  RangeEncoder rc;
  range_enc_init(&rc, buf.data(), static_cast<uint32_t>(buf.size()));
  for (int f = 0; f < kFrames; f++) {
    const bool is_lbrr = f % 5 == 3;
    SideInfoIndices ix = RandomIndices(c, &rng, is_lbrr || f % 3 == 1);
    if (is_lbrr) {
      ix.signal_type = static_cast<int8_t>(1 + f % 2);
      c.lbrrIndices[1] = ix;
    } else {
      c.indices = ix;
    }
    const int cond = f == 0 ? 0 : 2;
    tarsi_silk::tarsi_silk_encode_indices(&c, &rc, 1, is_lbrr ? 1 : 0, cond);
    sent.push_back(ix);
    lbrr.push_back(is_lbrr);
  }
  range_enc_done(&rc);
  ASSERT_EQ(rc.error, 0);

  RangeDecoder rd;
  range_dec_init(&rd, buf.data(), static_cast<uint32_t>(buf.size()));
  for (int f = 0; f < kFrames; f++) {
    dec.vad_flags[0] = sent[f].signal_type > 0;
    const int cond = f == 0 ? 0 : 2;
    tarsi_silk::tarsi_silk_decode_indices(&dec, &rd, 0, lbrr[f], cond);
    ExpectSameIndices(sent[f], dec.indices, c, cond);
  }
  EXPECT_EQ(rd.rng, rc.rng);
}

INSTANTIATE_TEST_SUITE_P(Layouts,
                         SilkEncodeIndicesTest,
                         ::testing::Values(IndexLayout{8, 20},
                                           IndexLayout{12, 20},
                                           IndexLayout{16, 20},
                                           IndexLayout{16, 10},
                                           IndexLayout{8, 10}));

TEST(SilkEncodeIndicesMdcTest, DescriptionsLeaveTheLagMemoriesAlone) {
  auto enc = ConfiguredEncoder(16, 20);
  auto& c = enc->sCmn;
  std::mt19937 rng(7);
  c.indices = RandomIndices(c, &rng, true);
  c.ecPrevSignalType = 0;
  c.ecPrevLagIndex = 5;
  std::vector<uint8_t> buf(1000);
  RangeEncoder rc;
  range_enc_init(&rc, buf.data(), static_cast<uint32_t>(buf.size()));
  c.enable_mdc = 1;
  tarsi_silk::tarsi_silk_encode_indices(&c, &rc, 0, 0, 2);
  EXPECT_EQ(c.ecPrevSignalType, 0);
  EXPECT_EQ(c.ecPrevLagIndex, 5);
  c.enable_mdc = 0;
  tarsi_silk::tarsi_silk_encode_indices(&c, &rc, 0, 0, 2);
  EXPECT_EQ(c.ecPrevSignalType, 2);
  EXPECT_EQ(c.ecPrevLagIndex, c.indices.lag_index);
}

}  // namespace silk_frame_decisions_test
