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
#include "codecs/tarsi/silk/nsq_del_dec_mdc.h"
#include "codecs/tarsi/silk/nsq_mdc.h"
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

// Invalid control records and input lengths return an error code and
// leave the encoder usable.
TEST(SilkEncoderTest, InvalidRecordOrLengthIsAnError) {
  struct Case {
    const char* what;
    void (*spoil)(tarsi_silk::SilkEncControl*);
    int samples;
  };
  const Case cases[] = {
      {"api rate",
       [](tarsi_silk::SilkEncControl* c) { c->API_sampleRate = 11025; }, 320},
      {"packet size",
       [](tarsi_silk::SilkEncControl* c) { c->payloadSize_ms = 30; }, 320},
      {"complexity", [](tarsi_silk::SilkEncControl* c) { c->complexity = 11; },
       320},
      {"loss", [](tarsi_silk::SilkEncControl* c) { c->packetLossPercent = -1; },
       320},
      {"not 10 ms", [](tarsi_silk::SilkEncControl*) {}, 321},
      {"longer than the packet", [](tarsi_silk::SilkEncControl*) {}, 640},
  };
  for (const Case& k : cases) {
    Encoder enc({16, 20000, 5, 20, 0, 0, 0, 0});
    tarsi_silk::SilkEncControl saved = enc.api()->control;
    k.spoil(&enc.api()->control);
    std::vector<int16_t> pcm(640, 100);
    std::vector<uint8_t> buf(1275);
    RangeEncoder rc;
    range_enc_init(&rc, buf.data(), 1275);
    int32_t n_bytes = 0;
    EXPECT_LT(
        tarsi_silk::tarsi_silk_encode(enc.state(), enc.api(), pcm.data(),
                                      k.samples, &rc, nullptr, &n_bytes, 0, 1),
        0)
        << k.what;
    EXPECT_EQ(n_bytes, 0) << k.what;
    enc.api()->control = saved;
    const std::vector<int16_t> speech = SpeechLike(16000, 320, 1);
    EXPECT_GT(enc.Encode(speech.data()).data.size(), 0u) << k.what;
  }
}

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

// Two descriptions of one frame each, and their decoding alone and
// together.
struct MdcPacket {
  std::vector<uint8_t> desc[2];
  uint32_t final_range[2];
};

class MdcEncoder {
 public:
  MdcEncoder(int fs_khz, int bitrate, int complexity)
      : fs_khz_(fs_khz), enc_(new SilkEncoder) {
    tarsi_silk::TarsiMdcSettings settings = {
        bitrate, fs_khz * 1000, 0, 20, 2, 1, 0, 0, -1};
    std::memset(&api_, 0, sizeof(api_));
    tarsi_silk::tarsi_silk_init_encoder(enc_.get(), 0, &settings, &api_);
    auto& c = api_.control;
    c.nChannelsAPI = c.nChannelsInternal = 1;
    c.API_sampleRate = fs_khz * 1000;
    c.maxInternalRate = c.minInternalRate = c.desiredInternalRate =
        fs_khz * 1000;
    c.payloadSize_ms = 20;
    c.targetBitRate = bitrate;
    c.complexity = complexity;
    c.maxBits = 1275 * 8;
    c.mdc_desp_num = 2;
    api_.enable_mdc = 1;
    api_.prev_enable_mdc = 1;
    api_.inbandfec_offset = 1;
  }

  MdcPacket Encode(const int16_t* pcm) {
    auto& ch = enc_->channel[0].sCmn;
    uint8_t buf[2][1275];
    for (int k = 0; k < 2; k++)
      range_enc_init(&ch.sRC_md[k], buf[k], 1275);
    enc_->frame_index = packets_ % 17;
    enc_->fec_src_index = (packets_ + 16) % 17;
    int32_t n_bytes[3] = {0, 0, 0};
    std::vector<int32_t> frame_out(480);
    EXPECT_EQ(
        tarsi_silk::tarsi_silk_encode(enc_.get(), &api_, pcm, 20 * fs_khz_,
                                      nullptr, frame_out.data(), n_bytes, 0, 1),
        0);
    MdcPacket p;
    for (int k = 0; k < 2; k++) {
      range_enc_done(&ch.sRC_md[k]);
      EXPECT_EQ(ch.sRC_md[k].error, 0);
      p.desc[k].assign(buf[k], buf[k] + n_bytes[k]);
      p.final_range[k] = ch.sRC_md[k].rng;
    }
    packets_++;
    return p;
  }

  SilkEncoder* state() { return enc_.get(); }

 private:
  int fs_khz_;
  std::unique_ptr<SilkEncoder> enc_;
  SilkEncoderApiControl api_;
  int packets_ = 0;
};

class MdcDecoder {
 public:
  explicit MdcDecoder(int fs_khz) : dec_(new tarsi_silk::SilkDecoder) {
    TarsiMdcControl control = {};
    control.enable_mdc = 1;
    control.desc_expected = 2;
    tarsi_silk::tarsi_silk_init_decoder(dec_.get(), &control);
    tarsi_silk::tarsi_silk_update_mdc_control(dec_.get(), &control);
    ctl_.n_channels_api = ctl_.n_channels_internal = 1;
    ctl_.api_sample_rate = ctl_.internal_sample_rate = fs_khz * 1000;
    ctl_.payload_size_ms = 20;
  }

  // which: 0 or 1 for one description alone, 2 for both. Returns the final
  // ranges of the description decoders.
  std::vector<uint32_t> Decode(const MdcPacket& p,
                               int which,
                               std::vector<int16_t>* out) {
    std::vector<uint8_t> payload;
    int32_t lengths[3] = {0, 0, 0};
    int n = 0;
    for (int k = 0; k < 2; k++) {
      if (which != 2 && which != k)
        continue;
      payload.insert(payload.end(), p.desc[k].begin(), p.desc[k].end());
      payload.push_back(0);  // the description's trailing header octet
      lengths[n++] = static_cast<int32_t>(p.desc[k].size()) + 1;
    }
    dec_->channel[0].desc_received = n;
    tarsi_silk::tarsi_silk_init_desc_decoders(&dec_->channel[0], payload.data(),
                                              lengths);
    RangeDecoder rd;
    range_dec_init(&rd, payload.data(), static_cast<uint32_t>(payload.size()));
    int16_t pcm[960];
    int32_t got = 0;
    EXPECT_EQ(tarsi_silk::tarsi_silk_decode(dec_.get(), &ctl_, n == 2 ? 0 : 3,
                                            1, &rd, pcm, &got, 0),
              0);
    out->insert(out->end(), pcm, pcm + got);
    std::vector<uint32_t> ranges;
    for (int k = 0; k < n; k++)
      ranges.push_back(dec_->channel[0].desc[k].dec.rng);
    return ranges;
  }

 private:
  std::unique_ptr<tarsi_silk::SilkDecoder> dec_;
  tarsi_silk::SilkDecControl ctl_ = {};
};

// Both descriptions decode at least as well as either alone, each alone
// is a usable signal, and every description decoder ends on the encoder's
// final range.
// Complexity 1 runs the plain joint quantiser, 5 and 10 its
// delayed-decision form (with warping at 10).
class SilkMdcComplexityTest : public ::testing::TestWithParam<int> {};

TEST_P(SilkMdcComplexityTest, DescriptionsDecodeAloneAndTogether) {
  const int fs_khz = 16;
  MdcEncoder enc(fs_khz, 32000, GetParam());
  MdcDecoder both(fs_khz);
  MdcDecoder only0(fs_khz);
  MdcDecoder only1(fs_khz);
  int err = 0;
  OpusDecoder* od[2] = {opus_decoder_create(16000, 1, &err),
                        opus_decoder_create(16000, 1, &err)};
  ASSERT_EQ(err, OPUS_OK);
  const int packets = 100;
  const std::vector<int16_t> in = SpeechLike(16000, packets * 320, 21);
  std::vector<int16_t> out_both, out0, out1;
  size_t bytes[2] = {0, 0};
  for (int p = 0; p < packets; p++) {
    const MdcPacket pkt = enc.Encode(&in[p * 320]);
    ASSERT_GT(pkt.desc[0].size(), 0u);
    ASSERT_GT(pkt.desc[1].size(), 0u);
    bytes[0] += pkt.desc[0].size();
    bytes[1] += pkt.desc[1].size();
    const std::vector<uint32_t> r = both.Decode(pkt, 2, &out_both);
    EXPECT_EQ(r[0], pkt.final_range[0]) << p;
    EXPECT_EQ(r[1], pkt.final_range[1]) << p;
    EXPECT_EQ(only0.Decode(pkt, 0, &out0)[0], pkt.final_range[0]) << p;
    EXPECT_EQ(only1.Decode(pkt, 1, &out1)[0], pkt.final_range[1]) << p;
    // Every description is a plain SILK frame for the standard library.
    for (int k = 0; k < 2; k++) {
      Packet plain;
      plain.data = pkt.desc[k];
      const std::vector<uint8_t> bytes = WithToc(plain, fs_khz, 20);
      int16_t pcm[320];
      ASSERT_EQ(opus_decode(od[k], bytes.data(),
                            static_cast<opus_int32>(bytes.size()), pcm, 320, 0),
                320);
      opus_uint32 rng = 0;
      opus_decoder_ctl(od[k], OPUS_GET_FINAL_RANGE(&rng));
      EXPECT_EQ(rng, pkt.final_range[k]) << p;
    }
  }
  for (OpusDecoder* d : od)
    opus_decoder_destroy(d);
  int delay = 0;
  const double snr_both = AlignedSnr(in, out_both, 320, 3200, &delay);
  const double snr0 = AlignedSnr(in, out0, 320, 3200, &delay);
  const double snr1 = AlignedSnr(in, out1, 320, 3200, &delay);
  EXPECT_GT(snr0, 5.0);
  EXPECT_GT(snr1, 5.0);
  EXPECT_GE(snr_both, std::max(snr0, snr1) - 0.5);
  // The descriptions share the rate about evenly.
  EXPECT_LT(bytes[0], bytes[1] * 13 / 10);
  EXPECT_LT(bytes[1], bytes[0] * 13 / 10);
}

INSTANTIATE_TEST_SUITE_P(Complexities,
                         SilkMdcComplexityTest,
                         ::testing::Values(1, 5, 10));

// The delayed-decision joint quantiser: two passes over the same frame
// from the same states and seeds write identical pulses, central
// excitation, histories and seeds; with equal seeds on entry the frame
// seed and both description seeds leave equal. Covers several state
// counts, with and without warping, voiced and unvoiced.
TEST(SilkEncoderMdcTest, DelayedDecisionRepeatedPassWritesIdenticalPulses) {
  struct Case {
    int states;
    int32_t warping_q16;
    int signal_type;
    int pitch_lag;
  };
  const Case cases[] = {
      {4, 0, 2, 100},       {4, 16 * 983, 2, 100}, {2, 16 * 983, 1, 100},
      {1, 16 * 983, 2, 20}, {3, 0, 2, 37},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message()
                 << "states " << cs.states << " warping " << cs.warping_q16
                 << " type " << cs.signal_type << " lag " << cs.pitch_lag);
    MdcEncoder enc(16, 32000, 10);
    const std::vector<int16_t> in = SpeechLike(16000, 12 * 320, 9);
    for (int p = 0; p < 10; p++)
      enc.Encode(&in[p * 320]);
    auto& c = enc.state()->channel[0].sCmn;
    c.nStatesDelayedDecision = cs.states;
    c.warpFactor_Q16 = cs.warping_q16;
    tarsi_silk::SilkEncoderControlFix ctl;
    std::memset(&ctl, 0, sizeof(ctl));
    for (int k = 0; k < 4; k++) {
      ctl.Gains_Q16[k] = 65536 * (30 + 10 * k);
      ctl.pitchL[k] = cs.pitch_lag;
      ctl.HarmShapeGain_Q14[k] = 4000;
      ctl.Tilt_Q14[k] = -4000;
      ctl.LF_shp_Q14[k] = (14000 << 16) | static_cast<uint16_t>(-15000);
      ctl.AR_Q13[k * 24] = 2000;
      ctl.AR_Q13[k * 24 + 1] = -1000;
    }
    ctl.PredCoef_Q12[0][0] = ctl.PredCoef_Q12[1][0] = 3000;
    ctl.LTPCoef_Q14[2] = ctl.LTPCoef_Q14[7] = 6000;
    ctl.Lambda_Q10 = 1100;
    ctl.LTP_scale_Q14 = 15565;
    tarsi_silk::SideInfoIndices ix0 = c.indices;
    ix0.signal_type = static_cast<int8_t>(cs.signal_type);
    ix0.seed = 2;
    for (int32_t& seed : ix0.desc_seed)
      seed = 2;
    const tarsi_silk::NsqState central = c.nsqState;
    const tarsi_silk::NsqState side0 = c.nsqState_md[0];
    const tarsi_silk::NsqState side1 = c.nsqState_md[1];
    std::vector<int8_t> first[3];
    std::vector<int32_t> first_exc;
    std::vector<int16_t> first_xq[3];
    tarsi_silk::SideInfoIndices first_ix;
    for (int pass = 0; pass < 2; pass++) {
      c.nsqState = central;
      c.nsqState_md[0] = side0;
      c.nsqState_md[1] = side1;
      tarsi_silk::SideInfoIndices ix = ix0;
      std::memset(c.pulses_md, 0x55, sizeof(c.pulses_md));
      std::memset(c.pulses, 0x55, sizeof(c.pulses));
      int8_t* md[3] = {c.pulses_md[0], c.pulses_md[1], c.pulses_md[2]};
      int8_t* const md_before[3] = {md[0], md[1], md[2]};
      tarsi_silk::tarsi_silk_nsq_del_dec_mdc(
          &c, &c.nsqState, c.nsqState_md, &ix, &in[10 * 320], c.pulses, md,
          c.mdcCentralWork, 4, &ctl.PredCoef_Q12[0][0], ctl.LTPCoef_Q14,
          ctl.AR_Q13, ctl.HarmShapeGain_Q14, ctl.Tilt_Q14, ctl.LF_shp_Q14,
          ctl.Gains_Q16, ctl.pitchL, ctl.Lambda_Q10, ctl.LTP_scale_Q14);
      for (int d = 0; d < 2; d++)
        EXPECT_EQ(md[d], md_before[d]);
      EXPECT_EQ(ix.desc_seed[0], ix.seed);
      EXPECT_EQ(ix.desc_seed[1], ix.seed);
      std::vector<int8_t> got[3] = {
          std::vector<int8_t>(c.pulses, c.pulses + 320),
          std::vector<int8_t>(md[0], md[0] + 320),
          std::vector<int8_t>(md[1], md[1] + 320)};
      const tarsi_silk::NsqState* recs[3] = {&c.nsqState, &c.nsqState_md[0],
                                             &c.nsqState_md[1]};
      std::vector<int32_t> exc(c.mdcCentralWork, c.mdcCentralWork + 320);
      for (int d = 0; d < 3; d++) {
        // Every position was written (the fill pattern is gone).
        for (int8_t v : got[d])
          ASSERT_NE(v, 0x55);
        std::vector<int16_t> xq(recs[d]->xq, recs[d]->xq + c.ltp_mem_length);
        if (pass == 0) {
          first[d] = got[d];
          first_xq[d] = xq;
        } else {
          EXPECT_EQ(got[d], first[d]) << d;
          EXPECT_EQ(xq, first_xq[d]) << d;
        }
      }
      if (pass == 0) {
        first_exc = exc;
        first_ix = ix;
      } else {
        EXPECT_EQ(exc, first_exc);
        EXPECT_EQ(ix.seed, first_ix.seed);
      }
    }
    // The pulses are real quantiser output within the coder's range.
    int nonzero = 0;
    for (int i = 0; i < 320; i++) {
      nonzero += first[1][i] != 0;
      EXPECT_LE(std::abs(first[0][i]), 64);
    }
    EXPECT_GT(nonzero, 0);
  }
}

// Two passes of the joint quantiser over the same frame from the same
// states write identical pulses to the same positions.
TEST(SilkEncoderMdcTest, RepeatedPassWritesIdenticalPulses) {
  MdcEncoder enc(16, 32000, 1);
  const std::vector<int16_t> in = SpeechLike(16000, 12 * 320, 4);
  for (int p = 0; p < 10; p++)
    enc.Encode(&in[p * 320]);
  auto& c = enc.state()->channel[0].sCmn;
  // Quantise the last frame again from saved copies of the three states.
  tarsi_silk::SilkEncoderControlFix ctl;
  std::memset(&ctl, 0, sizeof(ctl));
  for (int k = 0; k < 4; k++) {
    ctl.Gains_Q16[k] = 65536 * 40;
    ctl.pitchL[k] = 100;
    ctl.HarmShapeGain_Q14[k] = 4000;
    ctl.Tilt_Q14[k] = -4000;
    ctl.LF_shp_Q14[k] = (14000 << 16) | static_cast<uint16_t>(-15000);
  }
  ctl.PredCoef_Q12[0][0] = ctl.PredCoef_Q12[1][0] = 3000;
  ctl.LTPCoef_Q14[2] = ctl.LTPCoef_Q14[7] = 6000;
  ctl.Lambda_Q10 = 1100;
  ctl.LTP_scale_Q14 = 15565;
  tarsi_silk::SideInfoIndices ix = c.indices;
  ix.signal_type = 2;
  const tarsi_silk::NsqState central = c.nsqState;
  const tarsi_silk::NsqState side0 = c.nsqState_md[0];
  const tarsi_silk::NsqState side1 = c.nsqState_md[1];
  std::vector<int8_t> first[3];
  for (int pass = 0; pass < 2; pass++) {
    c.nsqState = central;
    c.nsqState_md[0] = side0;
    c.nsqState_md[1] = side1;
    std::memset(c.pulses_md, 0x55, sizeof(c.pulses_md));
    int8_t* md[3] = {c.pulses_md[0], c.pulses_md[1], c.pulses_md[2]};
    tarsi_silk::tarsi_silk_nsq_mdc(
        &c, &c.nsqState, c.nsqState_md, &ix, &in[10 * 320], c.pulses, md,
        c.mdcCentralWork, 4, &ctl.PredCoef_Q12[0][0], ctl.LTPCoef_Q14,
        ctl.AR_Q13, ctl.HarmShapeGain_Q14, ctl.Tilt_Q14, ctl.LF_shp_Q14,
        ctl.Gains_Q16, ctl.pitchL, ctl.Lambda_Q10, ctl.LTP_scale_Q14);
    for (int d = 0; d < 2; d++) {
      std::vector<int8_t> got(md[d], md[d] + 320);
      if (pass == 0)
        first[d] = got;
      else
        EXPECT_EQ(got, first[d]) << d;
    }
    std::vector<int8_t> central_pulses(c.pulses, c.pulses + 320);
    if (pass == 0)
      first[2] = central_pulses;
    else
      EXPECT_EQ(central_pulses, first[2]);
  }
  int nonzero = 0;
  for (int8_t v : first[0])
    nonzero += v != 0;
  EXPECT_GT(nonzero, 0);
}

// The combination of side candidates: equal values give that value; one
// step apart gives the mean rounded up; the pairs are reordered to the
// best and second-best combinations.
TEST(SilkEncoderMdcTest, CombinationAveragesSidesRoundingUp) {
  struct Case {
    int32_t qa0, qa1, qb0, qb1;
    int32_t seed0, seed1;
    int32_t r_c;
    int32_t expect_qc;
  };
  const Case cases[] = {
      {1024, 2048, 1024, 0, 1, 1, 1024, 1024},
      {1024, 0, 2048, 3072, 1, 1, 1536, 1536},
      {1025, 0, 2048, 3072, 1, 1, 1537, 1537},  // odd sum: rounds up
      {-1024, 0, 1024, 0, -1, 1, 1024, 1024},   // side 0 flips its sign
  };
  for (const Case& k : cases) {
    tarsi_silk::NsqSample a[2] = {}, b[2] = {}, c[2] = {};
    a[0].Q_Q10 = k.qa0;
    a[1].Q_Q10 = k.qa1;
    b[0].Q_Q10 = k.qb0;
    b[1].Q_Q10 = k.qb1;
    for (auto* s : {&a[0], &a[1], &b[0], &b[1]})
      s->pulse = s->Q_Q10 >> 10;
    tarsi_silk::tarsi_silk_mdc_combine_candidates(c, a, b, k.r_c, 0, k.seed0,
                                                  k.seed1);
    EXPECT_EQ(c[0].Q_Q10, k.expect_qc) << k.qa0 << " " << k.qb0;
    EXPECT_LE(c[0].RD_Q10, c[1].RD_Q10);
    const int32_t g0 = k.seed0 < 0 ? -1 : 1;
    const int32_t g1 = k.seed1 < 0 ? -1 : 1;
    const int32_t sum = g0 * a[0].Q_Q10 + g1 * b[0].Q_Q10;
    EXPECT_EQ(c[0].Q_Q10, (sum >> 1) + (sum & 1));
  }
}

}  // namespace silk_encoder_test
