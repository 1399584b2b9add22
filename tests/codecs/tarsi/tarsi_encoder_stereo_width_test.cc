// Stereo width in the encoder: the estimate of the input's image moves
// the SILK/CELT mode threshold, and at low rates the image CELT codes
// narrows towards mono. Every packet is checked against libopus.
#include <opus.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/src/tarsi_encoder.h"
#include "gtest/gtest.h"

namespace tarsi_encoder_stereo_width_test {

constexpr int kWidthFs = 48000;
constexpr int kWidthFrame = 960;

struct WidthEncoderDeleter {
  void operator()(TarsiEncoder* st) const { tarsi_encoder_destroy(st); }
};
using WidthEncoderPtr = std::unique_ptr<TarsiEncoder, WidthEncoderDeleter>;

// Interleaved stereo: left is a tone plus noise, right is the left times
// right_gain plus independent noise times right_noise.
std::vector<int16_t> StereoInput(int frames,
                                 double right_gain,
                                 double right_noise) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 1500);
  std::vector<int16_t> pcm(2 * frames * kWidthFrame);
  for (int i = 0; i < frames * kWidthFrame; i++) {
    const double l =
        5000 * std::sin(2 * M_PI * 330 * i / kWidthFs) + noise(rng);
    const double r = right_gain * l + right_noise * noise(rng);
    pcm[2 * i] = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, l)));
    pcm[2 * i + 1] =
        static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, r)));
  }
  return pcm;
}

struct WidthRun {
  std::vector<int> configs;  // TOC configuration of every packet
  double side_share = 0;     // side energy / total energy of the decode
};

WidthRun EncodeAndDecode(const std::vector<int16_t>& in,
                         int application,
                         int bitrate,
                         int forced_mode) {
  int err = 1;
  WidthEncoderPtr st(tarsi_encoder_create(kWidthFs, 2, application, &err));
  EXPECT_EQ(err, TARSI_OK);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 4002, bitrate), 0);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 4022, 2), 0);
  if (forced_mode != 0) {
    EXPECT_EQ(tarsi_encoder_ctl(st.get(), 11002, forced_mode), 0);
  }
  OpusDecoder* dec = opus_decoder_create(kWidthFs, 2, &err);
  EXPECT_EQ(err, OPUS_OK);
  WidthRun run;
  double mid = 0, side = 0;
  const int frames = static_cast<int>(in.size()) / (2 * kWidthFrame);
  for (int f = 0; f < frames; f++) {
    uint8_t out[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len = tarsi_encode(st.get(), &in[2 * f * kWidthFrame],
                                     kWidthFrame, out, lengths, sizeof(out));
    EXPECT_GT(len, 0);
    if (len <= 0)
      break;
    run.configs.push_back(out[0] >> 3);
    int16_t pcm[2 * kWidthFrame];
    EXPECT_EQ(opus_decode(dec, out, len, pcm, kWidthFrame, 0), kWidthFrame);
    opus_uint32 ours = 0, theirs = 0;
    tarsi_encoder_ctl(st.get(), 4031, reinterpret_cast<intptr_t>(&ours));
    opus_decoder_ctl(dec, OPUS_GET_FINAL_RANGE(&theirs));
    if (len > 1) {
      EXPECT_EQ(ours, theirs) << "frame " << f;
    }
    if (f >= frames / 2) {
      for (int i = 0; i < kWidthFrame; i++) {
        const double m = 0.5 * (pcm[2 * i] + pcm[2 * i + 1]);
        const double s = 0.5 * (pcm[2 * i] - pcm[2 * i + 1]);
        mid += m * m;
        side += s * s;
      }
    }
  }
  opus_decoder_destroy(dec);
  run.side_share = side / (mid + side + 1);
  return run;
}

// CELT input narrows with the rate: below 16 kb/s equivalent the image is
// mono, above 32 kb/s it is untouched.
TEST(TarsiEncoderStereoWidth, LowRateCeltImageNarrowsToMono) {
  const std::vector<int16_t> in = StereoInput(60, -0.3, 1.0);
  const struct {
    int bitrate;
    double max_share;
    double min_share;
  } cases[] = {
      {12000, 0.02, 0.0},
      {96000, 1.0, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitrate);
    const WidthRun run = EncodeAndDecode(in, TARSI_APPLICATION_AUDIO, c.bitrate,
                                         TARSI_MODE_CELT_ONLY);
    EXPECT_LT(run.side_share, c.max_share);
    EXPECT_GE(run.side_share, c.min_share);
  }
}

// The width estimate lowers the voice threshold between SILK and CELT
// from the mono to the stereo value: a wide image at 48 kb/s for voice
// goes to CELT, the same rate with identical channels stays with SILK.
TEST(TarsiEncoderStereoWidth, WideImageMovesTheModeThreshold) {
  const struct {
    double right_gain;
    double right_noise;
    bool expect_celt;
  } cases[] = {
      {0.0, 1.0, true},   // uncorrelated, louder left: wide
      {1.0, 0.0, false},  // identical channels: no width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.right_gain);
    const std::vector<int16_t> in =
        StereoInput(100, c.right_gain, c.right_noise);
    const WidthRun run = EncodeAndDecode(in, TARSI_APPLICATION_VOIP, 48000, 0);
    int celt = 0;
    for (size_t f = run.configs.size() / 2; f < run.configs.size(); f++)
      celt += run.configs[f] >= 16;
    const int half = static_cast<int>(run.configs.size() / 2);
    if (c.expect_celt)
      EXPECT_EQ(celt, half);
    else
      EXPECT_EQ(celt, 0);
  }
}

}  // namespace tarsi_encoder_stereo_width_test
