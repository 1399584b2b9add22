// Multiple descriptions, in-band FEC and comfort noise of the Tarsi
// decoder, on libopus packets wrapped in Tarsi side packets.
#include <opus.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"
#include "gtest/gtest.h"

namespace silk_mdc_test {

using Packet = std::vector<uint8_t>;

constexpr int kForceMode = 11002;

std::vector<Packet> EncodeSilk(int frames,
                               int bitrate,
                               int mode,
                               int bandwidth,
                               bool fec,
                               bool dtx,
                               double amplitude = 6000) {
  int err;
  OpusEncoder* enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(bandwidth));
  opus_encoder_ctl(enc, kForceMode, mode);
  opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(fec ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(fec ? 25 : 0));
  opus_encoder_ctl(enc, OPUS_SET_DTX(dtx ? 1 : 0));
  std::vector<int16_t> pcm(960);
  std::vector<Packet> out;
  for (int n = 0; n < frames; n++) {
    const bool active = !dtx || n < frames / 2;
    for (int i = 0; i < 960; i++) {
      const double t = (n * 960 + i) / 48000.0;
      const double pitch = 140 + 40 * std::sin(2 * M_PI * 1.3 * t);
      pcm[i] = active
                   ? static_cast<int16_t>(
                         amplitude * std::sin(2 * M_PI * pitch * t) +
                         0.4 * amplitude * std::sin(2 * M_PI * 3 * pitch * t))
                   : 0;
    }
    Packet p(1500);
    const int len = opus_encode(enc, pcm.data(), 960, p.data(), p.size());
    p.resize(len);
    out.push_back(p);
  }
  opus_encoder_destroy(enc);
  return out;
}

// Wraps a code-0 packet into a code-3 packet whose padding is `side`.
Packet WithSide(const Packet& p, const Packet& side) {
  EXPECT_EQ(p[0] & 3, 0);
  Packet out;
  out.push_back(static_cast<uint8_t>(p[0] | 3));
  out.push_back(0x41);  // one frame, padding present
  size_t pad = side.size();
  while (pad >= 255) {
    out.push_back(255);
    pad -= 254;
  }
  out.push_back(static_cast<uint8_t>(pad));
  out.insert(out.end(), p.begin() + 1, p.end());
  out.insert(out.end(), side.begin(), side.end());
  return out;
}

// A side packet: toh octet, then (toh 8..47) the size-coded delayed
// description and (toh 16..47) the FEC copy.
Packet Side(uint8_t toh, const Packet& delayed, const Packet& fec_copy = {}) {
  Packet s{toh};
  if (toh >= 8) {
    const size_t n = delayed.size();
    if (n < 252) {
      s.push_back(static_cast<uint8_t>(n));
    } else {
      s.push_back(static_cast<uint8_t>(252 + (n & 3)));
      s.push_back(static_cast<uint8_t>((n - 252 - (n & 3)) >> 2));
    }
    s.insert(s.end(), delayed.begin(), delayed.end());
  }
  s.insert(s.end(), fec_copy.begin(), fec_copy.end());
  return s;
}

double Snr(const std::vector<int16_t>& ref, const std::vector<int16_t>& x) {
  double num = 1, den = 1;
  for (size_t i = 0; i < ref.size() && i < x.size(); i++) {
    num += static_cast<double>(ref[i]) * ref[i];
    den += static_cast<double>(ref[i] - x[i]) * (ref[i] - x[i]);
  }
  return 10 * std::log10(num / den);
}

int Get(TarsiDecoder* dec, int request) {
  int32_t v = -99;
  tarsi_decoder_ctl(dec, request, reinterpret_cast<intptr_t>(&v));
  return v;
}

// Two identical descriptions combine to exactly the plain decoding: the
// mean of two equal excitations is that excitation.
TEST(SilkMdcTest, IdenticalDescriptionsDecodeLikeThePlainPacket) {
  const std::vector<Packet> a =
      EncodeSilk(30, 20000, 1000, OPUS_BANDWIDTH_WIDEBAND, false, false);
  int err;
  OpusDecoder* ref = opus_decoder_create(16000, 1, &err);
  TarsiDecoder* dec = tarsi_decoder_create(16000, 1, &err);
  std::vector<int16_t> pa(320), pb(320);
  std::vector<int16_t> all_a, all_b;
  for (size_t n = 0; n + 1 < a.size(); n++) {
    // Packet n carries frame n; packet n+1 carries frame n's description 0.
    const Packet p1 = WithSide(a[n], Side(8, n > 0 ? a[n - 1] : Packet{}));
    const Packet p2 = WithSide(a[n + 1], Side(8, a[n]));
    Packet both = p1;
    both.insert(both.end(), p2.begin(), p2.end());
    const int32_t lengths[6] = {static_cast<int32_t>(p1.size()),
                                static_cast<int32_t>(p2.size())};
    ASSERT_EQ(tarsi_decode(dec, both.data(), both.size(), pa.data(), 320, 0,
                           lengths, TARSI_DECODE_BOTH),
              320);
    EXPECT_EQ(Get(dec, 20002), 1);
    EXPECT_EQ(Get(dec, 4031), 0);
    ASSERT_EQ(opus_decode(ref, a[n].data(), a[n].size(), pb.data(), 320, 0),
              320);
    all_a.insert(all_a.end(), pa.begin(), pa.end());
    all_b.insert(all_b.end(), pb.begin(), pb.end());
  }
  EXPECT_GT(Snr(all_b, all_a), 90.0);
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(dec);
}

struct ModeCase {
  int mode;
  int bitrate;
  int bandwidth;
  int rate;
  int channels;
};

class SilkMdcModeTest : public ::testing::TestWithParam<ModeCase> {};

// Every decode mode on multiple-description packets: one description
// alone (current or next packet) and both; the result follows the signal.
TEST_P(SilkMdcModeTest, EveryDecodeModeFollowsTheSignal) {
  const ModeCase c = GetParam();
  const std::vector<Packet> d1 =
      EncodeSilk(30, c.bitrate, c.mode, c.bandwidth, false, false);
  const std::vector<Packet> d0 =
      EncodeSilk(30, c.bitrate * 3 / 4, c.mode, c.bandwidth, false, false);
  const int frame = c.rate / 50;
  int err;
  OpusDecoder* ref = opus_decoder_create(c.rate, c.channels, &err);
  std::vector<int16_t> expected;
  std::vector<int16_t> pcm(frame * c.channels);
  for (const Packet& p : d1) {
    ASSERT_EQ(opus_decode(ref, p.data(), p.size(), pcm.data(), frame, 0),
              frame);
    expected.insert(expected.end(), pcm.begin(), pcm.end());
  }
  opus_decoder_destroy(ref);
  for (int mode :
       {TARSI_DECODE_CURRENT, TARSI_DECODE_BOTH, TARSI_DECODE_NEXT}) {
    TarsiDecoder* dec = tarsi_decoder_create(c.rate, c.channels, &err);
    std::vector<int16_t> got;
    for (size_t n = 0; n + 1 < d1.size(); n++) {
      const Packet p1 = WithSide(d1[n], Side(8, n > 0 ? d0[n - 1] : Packet{}));
      const Packet p2 = WithSide(d1[n + 1], Side(8, d0[n]));
      Packet data = mode == TARSI_DECODE_NEXT ? p2 : p1;
      if (mode == TARSI_DECODE_BOTH)
        data.insert(data.end(), p2.begin(), p2.end());
      const int32_t lengths[6] = {
          static_cast<int32_t>(mode == TARSI_DECODE_NEXT ? p2.size()
                                                         : p1.size()),
          static_cast<int32_t>(p2.size())};
      ASSERT_EQ(tarsi_decode(dec, data.data(), data.size(), pcm.data(), frame,
                             0, lengths, mode),
                frame)
          << "mode " << mode << " packet " << n;
      EXPECT_EQ(Get(dec, 20002), 1);
      if (c.channels == 2) {
        for (int i = 0; i < frame; i++)
          ASSERT_EQ(pcm[2 * i], pcm[2 * i + 1]);
      }
      got.insert(got.end(), pcm.begin(), pcm.end());
    }
    // Description 0 is coded at a lower rate; both and either alone stay
    // close to the plain decoding of description 1.
    EXPECT_GT(Snr(expected, got), mode == TARSI_DECODE_NEXT ? 3.0 : 6.0)
        << "mode " << mode;
    // A loss after multiple-description frames is concealed as mono too.
    ASSERT_EQ(tarsi_decode(dec, nullptr, 0, pcm.data(), frame, 0, nullptr,
                           TARSI_DECODE_PLC),
              frame);
    if (c.channels == 2) {
      for (int i = 0; i < frame; i++)
        ASSERT_EQ(pcm[2 * i], pcm[2 * i + 1]) << "concealed sample " << i;
    }
    tarsi_decoder_destroy(dec);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes,
    SilkMdcModeTest,
    ::testing::Values(ModeCase{1000, 20000, OPUS_BANDWIDTH_WIDEBAND, 16000, 1},
                      ModeCase{1000, 12000, OPUS_BANDWIDTH_NARROWBAND, 8000, 2},
                      ModeCase{1001, 40000, OPUS_BANDWIDTH_FULLBAND, 48000, 1},
                      ModeCase{1001, 32000, OPUS_BANDWIDTH_SUPERWIDEBAND, 24000,
                               2}));

TEST(SilkMdcTest, StereoOrCeltOnlyMultipleDescriptionPacketsAreInvalid) {
  TarsiDecoder* dec = tarsi_decoder_create(48000, 2, nullptr);
  std::vector<int16_t> pcm(960 * 2);
  const Packet silk = {0x48, 0x11, 0x22, 0x33, 0x44};
  Packet stereo = silk;
  stereo[0] |= 0x04;
  EXPECT_EQ(tarsi_decode(dec, WithSide(stereo, Side(8, silk)).data(),
                         WithSide(stereo, Side(8, silk)).size(), pcm.data(),
                         960, 0, nullptr, TARSI_DECODE_CURRENT),
            TARSI_INVALID_PACKET);
  const Packet celt = {0xF8, 0x11, 0x22, 0x33, 0x44};
  const Packet celt_mdc = WithSide(celt, Side(8, silk));
  EXPECT_EQ(tarsi_decode(dec, celt_mdc.data(), celt_mdc.size(), pcm.data(), 960,
                         0, nullptr, TARSI_DECODE_CURRENT),
            TARSI_INVALID_PACKET);
  // Descriptions that disagree about multiple descriptions.
  const Packet p1 = WithSide(silk, Side(8, silk));
  const Packet p2 = WithSide(silk, Side(2, {}));
  Packet both = p1;
  both.insert(both.end(), p2.begin(), p2.end());
  const int32_t lengths[6] = {static_cast<int32_t>(p1.size()),
                              static_cast<int32_t>(p2.size())};
  EXPECT_EQ(tarsi_decode(dec, both.data(), both.size(), pcm.data(), 960, 0,
                         lengths, TARSI_DECODE_BOTH),
            960);  // packet 2 is not usable: packet 1 decodes alone
  tarsi_decoder_destroy(dec);
}

// In-band FEC: decoding a packet's LBRR data with decode_fec 1 matches
// libopus's FEC decoding of the same packet (SILK-only, loss of one packet).
TEST(SilkFecTest, LbrrDecodingMatchesLibopus) {
  const std::vector<Packet> p =
      EncodeSilk(40, 24000, 1000, OPUS_BANDWIDTH_WIDEBAND, true, false);
  int err;
  OpusDecoder* ref = opus_decoder_create(16000, 1, &err);
  TarsiDecoder* dec = tarsi_decoder_create(16000, 1, &err);
  std::vector<int16_t> a(320), b(320);
  int fec_frames = 0;
  for (size_t n = 0; n < p.size(); n++) {
    const bool lost = n % 7 == 3;
    if (lost && n + 1 < p.size()) {
      // Packet n is lost: recover it from packet n + 1's LBRR data.
      const Packet& next = p[n + 1];
      const int na = tarsi_decode(dec, next.data(), next.size(), a.data(), 320,
                                  1, nullptr, TARSI_DECODE_FEC);
      const int nb =
          opus_decode(ref, next.data(), next.size(), b.data(), 320, 1);
      ASSERT_EQ(na, nb);
      uint32_t ra = 0, rb = 0;
      tarsi_decoder_ctl(dec, 4031, reinterpret_cast<intptr_t>(&ra));
      opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&rb));
      EXPECT_EQ(ra, rb) << "packet " << n;
      // Once a frame is concealed (no LBRR copy), the two decoders part.
      if ((next[1] & 0x40) == 0)  // LBRR flag of a one-frame mono packet
        break;
      EXPECT_GT(Snr(std::vector<int16_t>(b.begin(), b.end()),
                    std::vector<int16_t>(a.begin(), a.end())),
                60.0)
          << "packet " << n;
      fec_frames++;
      continue;
    }
    const int na = tarsi_decode(dec, p[n].data(), p[n].size(), a.data(), 320, 0,
                                nullptr, TARSI_DECODE_CURRENT);
    const int nb = opus_decode(ref, p[n].data(), p[n].size(), b.data(), 320, 0);
    ASSERT_EQ(na, nb);
    uint32_t ra = 0, rb = 0;
    tarsi_decoder_ctl(dec, 4031, reinterpret_cast<intptr_t>(&ra));
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&rb));
    EXPECT_EQ(ra, rb) << "packet " << n;
  }
  EXPECT_GE(fec_frames, 2);
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(dec);
}

// FEC of a packet whose toh octet is in 16..47 decodes the FEC copy at the
// end of its side packet as a complete packet.
TEST(SilkFecTest, FecCopyOfTheSidePacketIsDecodedAsAPacket) {
  const std::vector<Packet> p =
      EncodeSilk(6, 20000, 1000, OPUS_BANDWIDTH_WIDEBAND, false, false);
  TarsiDecoder* dec = tarsi_decoder_create(16000, 1, nullptr);
  TarsiDecoder* plain = tarsi_decoder_create(16000, 1, nullptr);
  std::vector<int16_t> a(320), b(320);
  for (int n = 0; n < 3; n++) {
    tarsi_decode(dec, p[n].data(), p[n].size(), a.data(), 320, 0, nullptr,
                 TARSI_DECODE_CURRENT);
    tarsi_decode(plain, p[n].data(), p[n].size(), b.data(), 320, 0, nullptr,
                 TARSI_DECODE_CURRENT);
  }
  // toh 16: LBRR copy at distance 2, description 0 of the frame before.
  const Packet wrapped = WithSide(p[5], Side(16, p[4], p[3]));
  ASSERT_EQ(tarsi_decode(dec, wrapped.data(), wrapped.size(), a.data(), 320, 1,
                         nullptr, TARSI_DECODE_FEC),
            320);
  ASSERT_EQ(tarsi_decode(plain, p[3].data(), p[3].size(), b.data(), 320, 0,
                         nullptr, TARSI_DECODE_CURRENT),
            320);
  // The copy's toh octet (16) marks it as one description of a
  // multiple-description frame: full pulse magnitudes, so close to (but not
  // exactly) the plain decoding.
  EXPECT_GT(Snr(b, a), 15.0);
  EXPECT_NE(a, b);
  tarsi_decoder_destroy(dec);
  tarsi_decoder_destroy(plain);
}

// A packet lost after an inactive frame is replaced by comfort noise: low
// level, not silence, not a repetition of the speech before.
TEST(SilkCngTest, LossAfterInactiveFrameGivesComfortNoise) {
  // Low-level noise-like input encodes as inactive frames.
  int err;
  OpusEncoder* enc = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &err);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(16000));
  opus_encoder_ctl(enc, kForceMode, 1000);
  TarsiDecoder* dec = tarsi_decoder_create(16000, 1, nullptr);
  std::vector<int16_t> in(320), out(320);
  uint32_t seed = 1;
  for (int n = 0; n < 20; n++) {
    for (auto& s : in) {
      seed = seed * 1664525 + 1013904223;
      s = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % 60 - 30);
    }
    uint8_t p[1500];
    const int len = opus_encode(enc, in.data(), 320, p, sizeof(p));
    ASSERT_EQ(tarsi_decode(dec, p, len, out.data(), 320, 0, nullptr,
                           TARSI_DECODE_CURRENT),
              320);
  }
  ASSERT_EQ(tarsi_decode(dec, nullptr, 0, out.data(), 320, 0, nullptr,
                         TARSI_DECODE_PLC),
            320);
  double energy = 0;
  int peak = 0;
  for (int16_t s : out) {
    energy += static_cast<double>(s) * s;
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  EXPECT_GT(energy, 0.0);
  EXPECT_LT(peak, 2000);
  opus_encoder_destroy(enc);
  tarsi_decoder_destroy(dec);
}

// Truncated, bit-flipped and overlong SILK, hybrid and multiple-description
// packets give an error result or concealment, never an abort.
TEST(SilkDamageTest, DamagedPacketsGiveErrorsOrConcealment) {
  std::vector<Packet> packets =
      EncodeSilk(12, 24000, 1000, OPUS_BANDWIDTH_WIDEBAND, true, false);
  const std::vector<Packet> hybrid =
      EncodeSilk(12, 40000, 1001, OPUS_BANDWIDTH_FULLBAND, true, false);
  packets.insert(packets.end(), hybrid.begin(), hybrid.end());
  for (size_t n = 1; n < 12; n++)
    packets.push_back(WithSide(
        packets[n], Side(8 + 4 * (n % 10), packets[n - 1], packets[n - 1])));
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  for (int channels = 1; channels <= 2; channels++) {
    TarsiDecoder* dec = tarsi_decoder_create(48000, channels, nullptr);
    std::vector<int16_t> pcm(5760 * 2);
    for (int n = 0; n < 600; n++) {
      Packet p = packets[n % packets.size()];
      switch (n % 4) {
        case 0:
          p.resize(next() % p.size());
          break;
        case 1:
          for (int k = 0; k < 3; k++)
            p[next() % p.size()] ^= static_cast<uint8_t>(1 << (next() % 8));
          break;
        case 2:
          p.resize(p.size() + next() % 400, static_cast<uint8_t>(next()));
          break;
        case 3:
          for (size_t k = 1; k < p.size(); k++)
            p[k] = static_cast<uint8_t>(next());
          break;
      }
      Packet both = p;
      const Packet& other = packets[(n + 1) % packets.size()];
      both.insert(both.end(), other.begin(), other.end());
      const int32_t lengths[6] = {static_cast<int32_t>(p.size()),
                                  static_cast<int32_t>(other.size())};
      const int mode = TARSI_DECODE_FEC + n % 4;
      const int ret = tarsi_decode(dec, both.empty() ? nullptr : both.data(),
                                   both.size(), pcm.data(), 5760,
                                   mode == TARSI_DECODE_FEC, lengths, mode);
      EXPECT_TRUE(ret > 0 || ret == TARSI_INVALID_PACKET ||
                  ret == TARSI_BAD_ARG || ret == TARSI_BUFFER_TOO_SMALL ||
                  ret == TARSI_INTERNAL_ERROR)
          << "packet " << n << " result " << ret;
    }
    tarsi_decoder_destroy(dec);
  }
}

// Switching between SILK-only, hybrid and CELT-only frames (with the
// redundant CELT frames of the transitions) keeps the final range equal to
// libopus's.
TEST(SilkTransitionTest, ModeSwitchesKeepTheFinalRange) {
  int err;
  OpusEncoder* enc =
      opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &err);
  OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
  TarsiDecoder* dec = tarsi_decoder_create(48000, 1, &err);
  std::vector<int16_t> in(960), a(960), b(960);
  const int modes[6] = {1000, 1001, 1002, 1000, 1002, 1001};
  int switches = 0;
  int prev_toc_mode = -1;
  for (int n = 0; n < 120; n++) {
    const int mode = modes[(n / 10) % 6];
    opus_encoder_ctl(enc, kForceMode, mode);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(mode == 1000 ? 16000 : 48000));
    for (int i = 0; i < 960; i++) {
      const double t = (n * 960 + i) / 48000.0;
      in[i] = static_cast<int16_t>(5000 * std::sin(2 * M_PI * 180 * t) +
                                   1500 * std::sin(2 * M_PI * 2300 * t));
    }
    uint8_t p[1500];
    const int len = opus_encode(enc, in.data(), 960, p, sizeof(p));
    ASSERT_GT(len, 0);
    const int toc_mode = p[0] & 0x80             ? 1002
                         : (p[0] & 0x60) == 0x60 ? 1001
                                                 : 1000;
    switches += prev_toc_mode >= 0 && toc_mode != prev_toc_mode;
    prev_toc_mode = toc_mode;
    ASSERT_EQ(tarsi_decode(dec, p, len, a.data(), 960, 0, nullptr,
                           TARSI_DECODE_CURRENT),
              opus_decode(ref, p, len, b.data(), 960, 0));
    uint32_t ra = 0, rb = 0;
    tarsi_decoder_ctl(dec, 4031, reinterpret_cast<intptr_t>(&ra));
    opus_decoder_ctl(ref, OPUS_GET_FINAL_RANGE(&rb));
    ASSERT_EQ(ra, rb) << "packet " << n;
  }
  EXPECT_GE(switches, 8);
  opus_encoder_destroy(enc);
  opus_decoder_destroy(ref);
  tarsi_decoder_destroy(dec);
}

}  // namespace silk_mdc_test
