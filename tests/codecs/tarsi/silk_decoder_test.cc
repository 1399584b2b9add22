// SILK-only and hybrid decoding compared with the standard Opus library:
// the final range after every packet must match, and the PCM must be
// within the conformance comparison's tolerance of libopus's decoding.
#include <opus.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"
#include "gtest/gtest.h"

namespace silk_decoder_test {

using Packet = std::vector<uint8_t>;

constexpr int kForceModeRequest = 11002;
constexpr int kModeSilkOnly = 1000;
constexpr int kModeHybrid = 1001;

// A voiced, speech-like test signal at 48 kHz: a pulse train of slowly
// moving pitch through two resonances, with pauses and noise bursts.
std::vector<int16_t> SpeechLike(int samples, int channels, uint32_t seed) {
  std::vector<int16_t> out(samples * channels);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  for (int i = 0; i < samples; i++) {
    const double t = i / 48000.0;
    const double f0 = 110 + 60 * std::sin(2 * M_PI * 0.7 * t);
    phase += f0 / 48000.0;
    double src = 0;
    const int segment = static_cast<int>(t * 4) % 6;
    if (segment < 3) {
      if (phase >= 1) {
        phase -= 1;
        src = 1.0;
      }
    } else if (segment == 3) {
      src = 0.08 * noise(rng);
    } else {
      src = 0.0005 * noise(rng);  // quiet, but never digital silence
    }
    // Two resonators (roughly 700 Hz and 1800 Hz).
    const double r1 = 0.995, w1 = 2 * M_PI * 700 / 48000;
    const double y = src + 2 * r1 * std::cos(w1) * y1 - r1 * r1 * y2;
    y2 = y1;
    y1 = y;
    const double r2 = 0.99, w2 = 2 * M_PI * 1800 / 48000;
    const double z = y * 0.3 + 2 * r2 * std::cos(w2) * z1 - r2 * r2 * z2;
    z2 = z1;
    z1 = z;
    const double v = 900 * y + 300 * z;
    for (int c = 0; c < channels; c++) {
      const double s = c == 0 ? v : 0.6 * v + 200 * noise(rng) * (segment < 4);
      out[i * channels + c] =
          static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, s)));
    }
  }
  return out;
}

struct EncodeCase {
  int mode;
  int bandwidth;
  int channels;
  int frame_ms10;  // frame duration in tenths of ms
  int bitrate;
  bool vbr;
  bool fec;
  bool dtx;
};

std::vector<Packet> Encode(const EncodeCase& c,
                           int frames,
                           std::vector<uint32_t>* ranges) {
  int err = 0;
  OpusEncoder* enc =
      opus_encoder_create(48000, c.channels, OPUS_APPLICATION_VOIP, &err);
  EXPECT_EQ(err, OPUS_OK);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(c.bitrate));
  opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(c.bandwidth));
  opus_encoder_ctl(enc, kForceModeRequest, c.mode);
  opus_encoder_ctl(enc, OPUS_SET_VBR(c.vbr ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(c.fec ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(c.fec ? 20 : 0));
  opus_encoder_ctl(enc, OPUS_SET_DTX(c.dtx ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
  const int frame = 48 * c.frame_ms10 / 10;
  std::vector<int16_t> pcm = SpeechLike(frame * frames, c.channels, 7);
  std::vector<Packet> out;
  for (int n = 0; n < frames; n++) {
    Packet p(1500);
    const int len = opus_encode(enc, &pcm[n * frame * c.channels], frame,
                                p.data(), p.size());
    EXPECT_GT(len, 0);
    p.resize(len > 0 ? len : 0);
    out.push_back(p);
    uint32_t r = 0;
    opus_encoder_ctl(enc, OPUS_GET_FINAL_RANGE(&r));
    if (ranges)
      ranges->push_back(r);
  }
  opus_encoder_destroy(enc);
  return out;
}

// The conformance comparison of RFC 6716 (opus_compare): the quality
// measure of a decoded signal against a reference, in the tool's units
// (0 = identical; the test vectors pass above 0, i.e. an error below the
// threshold). Returns the quality.

// libopus's float decoding without its soft clipping, rounded and
// saturated to 16 bits as a fixed-point decoder saturates.
int DecodeReference(OpusDecoder* ref,
                    const Packet& p,
                    int16_t* out,
                    int channels) {
  std::vector<float> f(5760 * 2);
  const int n = opus_decode_float(ref, p.empty() ? nullptr : p.data(), p.size(),
                                  f.data(), 5760, 0);
  for (int i = 0; i < n * channels; i++) {
    const float v = std::floor(f[i] * 32768.0f + 0.5f);
    out[i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, v)));
  }
  return n;
}

bool HasEmptyFrame(const Packet& p) {
  const unsigned char* frames[48];
  opus_int16 sizes[48];
  const int n =
      opus_packet_parse(p.data(), p.size(), nullptr, frames, sizes, nullptr);
  for (int i = 0; i < n; i++)
    if (sizes[i] <= 1)
      return true;
  return n <= 0;
}

struct DecodeCase {
  EncodeCase enc;
  int rate;
  int dec_channels;
};

class SilkDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SilkDecodeTest, FinalRangeAndPcmMatchLibopus) {
  const DecodeCase c = GetParam();
  std::vector<uint32_t> enc_ranges;
  std::vector<Packet> packets = Encode(c.enc, 60, &enc_ranges);
  int err;
  OpusDecoder* ref = opus_decoder_create(c.rate, c.dec_channels, &err);
  TarsiDecoder* dec = tarsi_decoder_create(c.rate, c.dec_channels, &err);
  ASSERT_NE(dec, nullptr);
  std::vector<int16_t> a(5760 * 2), b(5760 * 2);
  std::vector<int16_t> all_a, all_b;
  int modes_seen = 0;
  bool concealed = false;
  for (size_t n = 0; n < packets.size(); n++) {
    const Packet& p = packets[n];
    if (p.size() > 1) {
      const int toc_mode = p[0] & 0x80             ? 1002
                           : (p[0] & 0x60) == 0x60 ? 1001
                                                   : 1000;
      modes_seen |= toc_mode == 1000 ? 1 : toc_mode == 1001 ? 2 : 4;
    }
    const int na = tarsi_decode(dec, p.data(), p.size(), a.data(), 5760, 0,
                                nullptr, TARSI_DECODE_CURRENT);
    const int nb = DecodeReference(ref, p, b.data(), c.dec_channels);
    ASSERT_EQ(na, nb) << "packet " << n;
    uint32_t ra = 0, rb = 0;
    tarsi_decoder_ctl(dec, 4031, reinterpret_cast<intptr_t>(&ra));
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&rb));
    ASSERT_EQ(ra, rb) << "packet " << n << " len " << p.size();
    if (p.size() > 2) {
      EXPECT_EQ(ra, enc_ranges[n]) << "packet " << n;
    }
    // A frame of one octet or less is concealed (DTX); concealment differs
    // from the reference by design, so the comparison of the PCM covers the
    // packets before the first such frame.
    if (HasEmptyFrame(p))
      concealed = true;
    if (!concealed) {
      all_a.insert(all_a.end(), a.begin(), a.begin() + na * c.dec_channels);
      all_b.insert(all_b.end(), b.begin(), b.begin() + nb * c.dec_channels);
    }
  }
  double snr_num = 0, snr_den = 0;
  for (size_t i = 0; i < all_a.size(); i++) {
    const double d = all_a[i] - all_b[i];
    snr_num += static_cast<double>(all_b[i]) * all_b[i];
    snr_den += d * d;
  }
  const double snr = 10 * std::log10((snr_num + 1) / (snr_den + 1));
  EXPECT_GT(all_a.size(), 0u);
  EXPECT_NE(modes_seen & (c.enc.mode == kModeSilkOnly ? 1 : 2), 0);
  EXPECT_GT(snr, 40.0) << "modes " << modes_seen;
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(dec);
}

std::vector<DecodeCase> AllCases() {
  std::vector<DecodeCase> cases;
  const int silk_bw[3] = {OPUS_BANDWIDTH_NARROWBAND, OPUS_BANDWIDTH_MEDIUMBAND,
                          OPUS_BANDWIDTH_WIDEBAND};
  const int hybrid_bw[2] = {OPUS_BANDWIDTH_SUPERWIDEBAND,
                            OPUS_BANDWIDTH_FULLBAND};
  const int rates[5] = {8000, 12000, 16000, 24000, 48000};
  const int frames[4] = {100, 200, 400, 600};
  int k = 0;
  for (int ch = 1; ch <= 2; ch++) {
    for (int f : frames) {
      for (int bw : silk_bw) {
        const bool vbr = k % 2 == 0;
        const bool fec = k % 3 == 0;
        const bool dtx = k % 4 == 1;
        cases.push_back({{kModeSilkOnly, bw, ch, f, 10000 + 4000 * (k % 5) * ch,
                          vbr, fec, dtx},
                         rates[k % 5],
                         1 + (k / 2) % 2});
        k++;
      }
      for (int bw : hybrid_bw) {
        const bool vbr = k % 2 == 0;
        const bool fec = k % 3 == 0;
        const bool dtx = k % 4 == 1;
        cases.push_back({{kModeHybrid, bw, ch, f, 32000 + 8000 * (k % 4) * ch,
                          vbr, fec, dtx},
                         rates[k % 5],
                         1 + (k / 2) % 2});
        k++;
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         SilkDecodeTest,
                         ::testing::ValuesIn(AllCases()));

}  // namespace silk_decoder_test
