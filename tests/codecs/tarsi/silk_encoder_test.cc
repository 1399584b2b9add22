// The SILK encoder end to end: packets of speech-like signals encoded at
// 8, 12 and 16 kHz decode in our SILK decoder with the same final range
// and a waveform SNR above a floor per rate; LBRR copies decode through
// the FEC path; silence ends in DTX.
#include <opus.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/control_codec.h"
#include "codecs/tarsi/silk/dec_api.h"
#include "codecs/tarsi/silk/enc_api.h"
#include "codecs/tarsi/src/tarsi_decoder.h"
#include "gtest/gtest.h"

namespace silk_encoder_test {

using tarsi_silk::SilkEncoder;
using tarsi_silk::SilkEncoderApiControl;

// Voiced speech-like signal: a harmonic source with vibrato under a
// syllable envelope, with pauses and a little noise.
std::vector<int16_t> SpeechLike(int fs, int n, uint32_t seed) {
  std::vector<int16_t> out(n);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  double phase = 0.0;
  for (int i = 0; i < n; i++) {
    const double t = static_cast<double>(i) / fs;
    const double f0 = 140.0 + 25.0 * std::sin(2 * M_PI * 2.7 * t);
    phase += 2 * M_PI * f0 / fs;
    double v = 0.0;
    for (int k = 1; k * f0 < 0.45 * fs && k < 40; k++) {
      const double f = k * f0;
      // Two formant-like resonances.
      const double w = 1.0 / (1.0 + std::pow((f - 600.0) / 250.0, 2)) +
                       0.6 / (1.0 + std::pow((f - 1800.0) / 400.0, 2)) + 0.05;
      v += w * std::sin(k * phase) / std::sqrt(static_cast<double>(k));
    }
    const double env = 0.15 + 0.85 * std::pow(std::sin(M_PI * 3.5 * t), 2);
    v = 4500.0 * env * v + 60.0 * noise(rng);
    out[i] = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, v)));
  }
  return out;
}

struct Packet {
  std::vector<uint8_t> data;
  uint32_t final_range;
};

struct EncoderSetup {
  int fs_khz;
  int bitrate;
  int complexity;
  int packet_ms;
  int fec;
  int loss;
  int dtx;
  int cbr;
};

class Encoder {
 public:
  explicit Encoder(const EncoderSetup& s) : s_(s), enc_(new SilkEncoder) {
    tarsi_silk::TarsiMdcSettings settings = {
        25000, s.fs_khz * 1000, 0, 20, 1, 0, 0, 0, -1};
    std::memset(&api_, 0, sizeof(api_));
    EXPECT_EQ(
        tarsi_silk::tarsi_silk_init_encoder(enc_.get(), 0, &settings, &api_),
        0);
    auto& c = api_.control;
    c.nChannelsAPI = c.nChannelsInternal = 1;
    c.API_sampleRate = s.fs_khz * 1000;
    c.maxInternalRate = c.minInternalRate = c.desiredInternalRate =
        s.fs_khz * 1000;
    c.payloadSize_ms = s.packet_ms;
    c.targetBitRate = s.bitrate;
    c.packetLossPercent = s.loss;
    c.complexity = s.complexity;
    c.inBandFecEnabled = s.fec;
    c.dtxEnabled = s.dtx;
    c.cbrEnabled = s.cbr;
    c.mdc_desp_num = 1;
    api_.inbandfec_offset = 1;
  }

  int Samples() const { return s_.fs_khz * s_.packet_ms; }

  // Encodes one packet; returns its octets (empty for DTX).
  Packet Encode(const int16_t* pcm, int activity = 1) {
    auto& c = api_.control;
    c.lbrrThisPacket = s_.fec;
    c.maxBits = s_.cbr ? s_.bitrate * s_.packet_ms / 1000 : 1275 * 8;
    enc_->fec_src_index = packets_ > 0 ? (packets_ - 1) % 17 : 16;
    enc_->frame_index = packets_ % 17;
    std::vector<uint8_t> buf(1275);
    RangeEncoder rc;
    range_enc_init(&rc, buf.data(), 1275);
    int32_t n_bytes = 0;
    std::vector<int32_t> frame_out(3 * 480);
    const int ret =
        tarsi_silk::tarsi_silk_encode(enc_.get(), &api_, pcm, Samples(), &rc,
                                      frame_out.data(), &n_bytes, 0, activity);
    EXPECT_EQ(ret, 0);
    range_enc_done(&rc);
    EXPECT_EQ(rc.error, 0);
    packets_++;
    Packet p;
    p.data.assign(buf.begin(), buf.begin() + n_bytes);
    p.final_range = n_bytes > 0 ? rc.rng : 0;
    return p;
  }

  SilkEncoder* state() { return enc_.get(); }
  SilkEncoderApiControl* api() { return &api_; }

 private:
  EncoderSetup s_;
  std::unique_ptr<SilkEncoder> enc_;
  SilkEncoderApiControl api_;
  int packets_ = 0;
};

class Decoder {
 public:
  Decoder(int fs_khz, int packet_ms) : dec_(new tarsi_silk::SilkDecoder) {
    TarsiMdcControl control = {};
    tarsi_silk::tarsi_silk_init_decoder(dec_.get(), &control);
    ctl_.n_channels_api = ctl_.n_channels_internal = 1;
    ctl_.api_sample_rate = ctl_.internal_sample_rate = fs_khz * 1000;
    ctl_.payload_size_ms = packet_ms;
    frames_ = packet_ms <= 20 ? 1 : packet_ms / 20;
  }

  // Decodes a packet (lost_flag 0) or its LBRR data (lost_flag 2); returns
  // the decoder's final range.
  uint32_t Decode(const Packet& p, int lost_flag, std::vector<int16_t>* out) {
    RangeDecoder rd;
    range_dec_init(&rd, p.data.data(), static_cast<uint32_t>(p.data.size()));
    for (int f = 0; f < frames_; f++) {
      int16_t pcm[960];
      int32_t n = 0;
      EXPECT_EQ(tarsi_silk::tarsi_silk_decode(dec_.get(), &ctl_, lost_flag,
                                              f == 0, &rd, pcm, &n, 0),
                0);
      out->insert(out->end(), pcm, pcm + n);
    }
    return rd.rng;
  }

 private:
  std::unique_ptr<tarsi_silk::SilkDecoder> dec_;
  tarsi_silk::SilkDecControl ctl_ = {};
  int frames_;
};

// Best SNR (dB) of decoded against input over delays 0..max_delay,
// skipping the first skip samples.
double AlignedSnr(const std::vector<int16_t>& in,
                  const std::vector<int16_t>& out,
                  int max_delay,
                  int skip,
                  int* best_delay) {
  double best = -100.0;
  for (int d = 0; d <= max_delay; d++) {
    double sig = 0.0;
    double err = 0.0;
    for (size_t i = skip; i + d < out.size() && i < in.size(); i++) {
      const double e = static_cast<double>(out[i + d]) - in[i];
      sig += static_cast<double>(in[i]) * in[i];
      err += e * e;
    }
    const double snr = 10.0 * std::log10(sig / std::max(err, 1.0));
    if (snr > best) {
      best = snr;
      *best_delay = d;
    }
  }
  return best;
}

struct RoundTripCase {
  EncoderSetup setup;
  double min_snr_db;
};

class SilkEncoderRoundTripTest
    : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SilkEncoderRoundTripTest, DecodesWithEqualRangeAndSnrFloor) {
  const RoundTripCase k = GetParam();
  const EncoderSetup& s = k.setup;
  Encoder enc(s);
  Decoder dec(s.fs_khz, s.packet_ms);
  const int packets = 2000 / s.packet_ms;  // two seconds
  const std::vector<int16_t> in =
      SpeechLike(s.fs_khz * 1000, packets * enc.Samples(), 7);
  std::vector<int16_t> out;
  size_t total_bytes = 0;
  int voiced = 0;
  for (int p = 0; p < packets; p++) {
    const Packet pkt = enc.Encode(&in[p * enc.Samples()]);
    ASSERT_GT(pkt.data.size(), 0u) << "packet " << p;
    total_bytes += pkt.data.size();
    EXPECT_EQ(dec.Decode(pkt, 0, &out), pkt.final_range) << "packet " << p;
    voiced += enc.api()->control.signalType == 2;
  }
  int delay = 0;
  const double snr = AlignedSnr(in, out, 20 * s.fs_khz, 200 * s.fs_khz, &delay);
  EXPECT_GT(snr, k.min_snr_db);
  // The decoded signal trails the input by 6.5 ms: the 5 ms shaping
  // look-ahead and the fixed delay of the input converter.
  EXPECT_EQ(delay, 13 * s.fs_khz / 2);
  // Most of the signal is found voiced.
  EXPECT_GT(voiced, packets / 3);
  // The rate control keeps the average rate near the target.
  const double rate = total_bytes * 8.0 / 2.0;
  EXPECT_LT(rate, s.bitrate * 1.25);
  EXPECT_GT(rate, s.bitrate * 0.4);
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndComplexities,
    SilkEncoderRoundTripTest,
    ::testing::Values(RoundTripCase{{8, 12000, 0, 20, 0, 0, 0, 0}, 12.0},
                      RoundTripCase{{8, 16000, 10, 20, 0, 0, 0, 0}, 17.0},
                      RoundTripCase{{12, 16000, 5, 20, 0, 0, 0, 0}, 14.0},
                      RoundTripCase{{16, 20000, 2, 20, 0, 0, 0, 0}, 14.0},
                      RoundTripCase{{16, 32000, 10, 20, 0, 0, 0, 0}, 20.0},
                      RoundTripCase{{16, 24000, 5, 10, 0, 0, 0, 0}, 15.0},
                      RoundTripCase{{16, 24000, 8, 40, 0, 0, 0, 0}, 17.0},
                      RoundTripCase{{12, 20000, 3, 60, 0, 0, 0, 0}, 15.0},
                      RoundTripCase{{16, 24000, 5, 20, 0, 0, 0, 1}, 18.0}));

// Higher rates give a cleaner waveform.
TEST(SilkEncoderTest, SnrGrowsWithBitRate) {
  double prev = -100.0;
  for (int rate : {10000, 20000, 40000}) {
    Encoder enc({16, rate, 10, 20, 0, 0, 0, 0});
    Decoder dec(16, 20);
    const std::vector<int16_t> in = SpeechLike(16000, 50 * 320, 3);
    std::vector<int16_t> out;
    for (int p = 0; p < 50; p++)
      dec.Decode(enc.Encode(&in[p * 320]), 0, &out);
    int delay = 0;
    const double snr = AlignedSnr(in, out, 320, 3200, &delay);
    EXPECT_GT(snr, prev + 1.0) << rate;
    prev = snr;
  }
}

// A SILK-only packet: one TOC octet (mono, one frame) before the payload.
std::vector<uint8_t> WithToc(const Packet& p, int fs_khz, int packet_ms) {
  const int bw = fs_khz == 8 ? 0 : (fs_khz == 12 ? 4 : 8);
  const int dur = packet_ms == 10   ? 0
                  : packet_ms == 20 ? 1
                  : packet_ms == 40 ? 2
                                    : 3;
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>((bw + dur) << 3));
  out.insert(out.end(), p.data.begin(), p.data.end());
  return out;
}

struct LibopusCase {
  int fs_khz;
  int packet_ms;
  int bitrate;
  int complexity;
  int fec;
};

class SilkEncoderLibopusTest : public ::testing::TestWithParam<LibopusCase> {};

// The standard library decodes every packet to the same final range, and
// its output matches the input as well as ours does.
TEST_P(SilkEncoderLibopusTest, LibopusDecodesWithEqualFinalRange) {
  const LibopusCase k = GetParam();
  Encoder enc({k.fs_khz, k.bitrate, k.complexity, k.packet_ms, k.fec,
               k.fec ? 10 : 0, 0, 0});
  int err = 0;
  OpusDecoder* od = opus_decoder_create(k.fs_khz * 1000, 1, &err);
  ASSERT_EQ(err, OPUS_OK);
  const int packets = 1200 / k.packet_ms;
  const std::vector<int16_t> in =
      SpeechLike(k.fs_khz * 1000, packets * enc.Samples(), 11);
  std::vector<int16_t> out;
  for (int p = 0; p < packets; p++) {
    const Packet pkt = enc.Encode(&in[p * enc.Samples()]);
    const std::vector<uint8_t> bytes = WithToc(pkt, k.fs_khz, k.packet_ms);
    std::vector<int16_t> pcm(enc.Samples());
    ASSERT_EQ(
        opus_decode(od, bytes.data(), static_cast<opus_int32>(bytes.size()),
                    pcm.data(), enc.Samples(), 0),
        enc.Samples());
    opus_uint32 rng = 0;
    opus_decoder_ctl(od, OPUS_GET_FINAL_RANGE(&rng));
    EXPECT_EQ(rng, pkt.final_range) << "packet " << p;
    out.insert(out.end(), pcm.begin(), pcm.end());
  }
  opus_decoder_destroy(od);
  int delay = 0;
  EXPECT_GT(AlignedSnr(in, out, 20 * k.fs_khz, 200 * k.fs_khz, &delay), 8.0);
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         SilkEncoderLibopusTest,
                         ::testing::Values(LibopusCase{8, 20, 12000, 10, 0},
                                           LibopusCase{12, 10, 16000, 4, 0},
                                           LibopusCase{16, 20, 24000, 10, 1},
                                           LibopusCase{16, 40, 20000, 6, 1},
                                           LibopusCase{16, 60, 32000, 1, 0},
                                           LibopusCase{8, 60, 10000, 0, 1}));

double SnrOfFrames(const std::vector<int16_t>& in,
                   const std::vector<int16_t>& out,
                   int delay,
                   int frame,
                   const std::vector<int>& frames) {
  double sig = 0.0;
  double err = 0.0;
  for (int f : frames) {
    for (int i = f * frame; i < (f + 1) * frame; i++) {
      if (i - delay < 0)
        continue;
      const double e = static_cast<double>(out[i]) - in[i - delay];
      sig += static_cast<double>(in[i - delay]) * in[i - delay];
      err += e * e;
    }
  }
  return 10.0 * std::log10(sig / std::max(err, 1.0));
}

// A lost packet comes back from the next packet's LBRR copy much better
// than from concealment; the copy is coarser than the frame itself.
TEST(SilkEncoderTest, LbrrCopyRestoresLostPacketsThroughFecPath) {
  const int fs_khz = 16;
  Encoder enc({fs_khz, 28000, 8, 20, 1, 10, 0, 0});
  const int packets = 100;
  const std::vector<int16_t> in = SpeechLike(16000, packets * 320, 5);
  std::vector<Packet> pkts;
  int lbrr_pulses = 0;
  int main_pulses = 0;
  int flagged = 0;
  for (int p = 0; p < packets; p++) {
    pkts.push_back(enc.Encode(&in[p * 320]));
    const auto& c = enc.state()->channel[0].sCmn;
    if (c.lbrrFlagRows[c.lbrrRow][0]) {
      flagged++;
      for (int i = 0; i < 320; i++) {
        lbrr_pulses += std::abs(c.lbrrPulses[0][i]);
        main_pulses += std::abs(c.pulses[i]);
      }
    }
  }
  EXPECT_GT(flagged, packets / 2);
  EXPECT_LT(lbrr_pulses, main_pulses * 8 / 10);

  std::vector<int> lost;
  for (int p = 10; p < packets - 1; p += 7)
    lost.push_back(p);
  auto run = [&](int lost_mode) {
    Decoder dec(fs_khz, 20);
    std::vector<int16_t> out;
    size_t next = 0;
    for (int p = 0; p < packets; p++) {
      if (next < lost.size() && lost[next] == p) {
        next++;
        dec.Decode(lost_mode == 2 ? pkts[p + 1] : pkts[p], lost_mode, &out);
      } else {
        const uint32_t rng = dec.Decode(pkts[p], 0, &out);
        EXPECT_EQ(rng, pkts[p].final_range);
      }
    }
    return out;
  };
  const std::vector<int16_t> fec = run(2);
  const std::vector<int16_t> plc = run(1);
  const int delay = 13 * fs_khz / 2;
  const double fec_snr = SnrOfFrames(in, fec, delay, 320, lost);
  const double plc_snr = SnrOfFrames(in, plc, delay, 320, lost);
  EXPECT_GT(fec_snr, 5.0);
  EXPECT_GT(fec_snr, plc_snr + 3.0);
}

// Silence under DTX: ten frames are coded, from the eleventh on nothing
// is; speech codes again at once.
TEST(SilkEncoderTest, SilenceEndsInDtxAndSpeechResumes) {
  Encoder enc({16, 20000, 5, 20, 0, 0, 1, 0});
  std::vector<int16_t> silence(320, 0);
  std::vector<size_t> sizes;
  for (int p = 0; p < 14; p++)
    sizes.push_back(enc.Encode(silence.data(), 0).data.size());
  for (int p = 0; p < 10; p++)
    EXPECT_GT(sizes[p], 0u) << p;
  for (int p = 10; p < 14; p++)
    EXPECT_EQ(sizes[p], 0u) << p;
  EXPECT_EQ(enc.api()->control.signalType, 0);
  const std::vector<int16_t> speech = SpeechLike(16000, 320 * 6, 9);
  for (int p = 0; p < 6; p++)
    EXPECT_GT(enc.Encode(&speech[p * 320], 1).data.size(), 0u) << p;
}

// The voice activity detector separates silence from speech-like input.
TEST(SilkEncoderTest, ActivityLowOnSilenceHighOnSpeech) {
  Encoder quiet({16, 20000, 5, 20, 0, 0, 0, 0});
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> hiss(-3, 3);
  std::vector<int16_t> low(320);
  for (int p = 0; p < 20; p++) {
    for (auto& v : low)
      v = static_cast<int16_t>(hiss(rng));
    quiet.Encode(low.data(), 1);
  }
  EXPECT_LT(quiet.state()->channel[0].sCmn.speechActivity_Q8, 49);
  Encoder loud({16, 20000, 5, 20, 0, 0, 0, 0});
  const std::vector<int16_t> speech = SpeechLike(16000, 320 * 20, 2);
  int active = 0;
  for (int p = 0; p < 20; p++) {
    loud.Encode(&speech[p * 320], 1);
    active += loud.state()->channel[0].sCmn.speechActivity_Q8 >= 49;
  }
  EXPECT_GT(active, 15);
}

// The SNR target rises with the rate at every internal rate, and with
// descriptions on each description is sized for half the rate.
TEST(SilkEncoderTest, SnrTargetFollowsRateAndHalvesUnderDescriptions) {
  for (int fs : {8, 12, 16}) {
    tarsi_silk::SilkEncoderCommon c;
    std::memset(&c, 0, sizeof(c));
    c.fs_kHz = fs;
    c.nb_subfr = 4;
    int32_t prev = -1;
    for (int rate = 4000; rate <= 80000; rate += 400) {
      tarsi_silk::control_snr(&c, rate);
      EXPECT_EQ(c.targetRate_bps, rate);
      EXPECT_GE(c.snr_dB_Q7, prev) << fs << " " << rate;
      prev = c.snr_dB_Q7;
    }
    EXPECT_GT(prev, 0);
    tarsi_silk::control_snr(&c, 30000);
    const int32_t plain15 = [&] {
      tarsi_silk::control_snr(&c, 15000);
      return c.snr_dB_Q7;
    }();
    c.enable_mdc = 1;
    tarsi_silk::control_snr(&c, 30000);
    EXPECT_EQ(c.snr_dB_Q7, plain15);
    EXPECT_EQ(c.targetRate_bps, 30000);
    // Ten-millisecond frames lose 2000 bit/s before the table.
    c.enable_mdc = 0;
    c.nb_subfr = 2;
    tarsi_silk::control_snr(&c, 17000);
    const int32_t ten_ms = c.snr_dB_Q7;
    c.nb_subfr = 4;
    tarsi_silk::control_snr(&c, 17000 - 2000 - fs / 16);
    EXPECT_EQ(ten_ms, c.snr_dB_Q7);
  }
}

}  // namespace silk_encoder_test
