#include "codecs/tarsi/src/tarsi_packet.h"

#include <opus.h>
#include <opus_multistream.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace tarsi_packet_test {

using Packet = std::vector<uint8_t>;

// Encodes a few frames of a tone with libopus in the given configuration.
std::vector<Packet> LibopusPackets(int fs,
                                   int channels,
                                   int application,
                                   int frame_ms10,  // frame length in 0.1 ms
                                   int bitrate,
                                   int vbr,
                                   int count) {
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(fs, channels, application, &err);
  EXPECT_EQ(err, OPUS_OK);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
  opus_encoder_ctl(enc, OPUS_SET_VBR(vbr));
  const int frame = fs * frame_ms10 / 10000;
  std::vector<int16_t> pcm(frame * channels);
  std::vector<Packet> out;
  int t = 0;
  for (int n = 0; n < count; n++) {
    for (int i = 0; i < frame; i++, t++) {
      for (int c = 0; c < channels; c++)
        pcm[i * channels + c] = static_cast<int16_t>(
            8000 * std::sin(t * 2 * M_PI * (300 + 200 * c) / fs) +
            1000 * std::sin(t * 0.37));
    }
    Packet p(1500);
    const int len = opus_encode(enc, pcm.data(), frame, p.data(), p.size());
    EXPECT_GT(len, 0);
    p.resize(len > 0 ? len : 0);
    out.push_back(p);
  }
  opus_encoder_destroy(enc);
  return out;
}

// Packets of every frame-count code: libopus output and repacketized
// multi-frame packets, padded and unpadded.
std::vector<Packet> PacketCorpus() {
  std::vector<Packet> corpus;
  struct Config {
    int fs, channels, app, ms10, rate, vbr;
  };
  const Config configs[] = {
      {8000, 1, OPUS_APPLICATION_VOIP, 200, 12000, 1},
      {16000, 1, OPUS_APPLICATION_VOIP, 400, 24000, 0},
      {16000, 2, OPUS_APPLICATION_VOIP, 600, 32000, 1},
      {48000, 1, OPUS_APPLICATION_AUDIO, 25, 64000, 1},
      {48000, 2, OPUS_APPLICATION_AUDIO, 50, 96000, 0},
      {48000, 2, OPUS_APPLICATION_AUDIO, 200, 128000, 1},
      {48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, 100, 510000, 1},
      {24000, 1, OPUS_APPLICATION_VOIP, 1200, 20000, 1},
  };
  for (const Config& c : configs) {
    std::vector<Packet> ps =
        LibopusPackets(c.fs, c.channels, c.app, c.ms10, c.rate, c.vbr, 6);
    for (const Packet& p : ps)
      corpus.push_back(p);
    // Repacketize 2 and 3 frames where they fit in 120 ms.
    for (int group = 2; group <= 3; group++) {
      OpusRepacketizer* rp = opus_repacketizer_create();
      bool ok = true;
      for (int i = 0; i < group; i++)
        ok &= opus_repacketizer_cat(rp, ps[i].data(), ps[i].size()) == OPUS_OK;
      if (ok) {
        Packet out(4000);
        const int len = opus_repacketizer_out(rp, out.data(), out.size());
        if (len > 0) {
          out.resize(len);
          corpus.push_back(out);
          Packet padded = out;
          padded.resize(len + 300);
          if (opus_packet_pad(padded.data(), len, len + 300) == OPUS_OK)
            corpus.push_back(padded);
        }
      }
      opus_repacketizer_destroy(rp);
    }
  }
  return corpus;
}

TEST(TarsiPacketTest, ParseAndQueriesMatchLibopusOnEncodedAndMutatedPackets) {
  std::vector<Packet> corpus = PacketCorpus();
  std::mt19937 rng(99);
  const size_t base = corpus.size();
  // Mutations: truncations, flipped header octets, extensions.
  for (size_t i = 0; i < base; i++) {
    for (int m = 0; m < 30; m++) {
      Packet p = corpus[i];
      switch (m % 4) {
        case 0:
          p.resize(rng() % (p.size() + 1));
          break;
        case 1:
          if (!p.empty())
            p[rng() % std::min<size_t>(p.size(), 4)] ^= 1 << (rng() % 8);
          break;
        case 2:
          for (int k = 0; k < 3 && !p.empty(); k++)
            p[rng() % p.size()] = static_cast<uint8_t>(rng());
          break;
        case 3:
          p.resize(p.size() + rng() % 1400, static_cast<uint8_t>(rng()));
          break;
      }
      corpus.push_back(p);
    }
  }
  for (int n = 0; n < 3000; n++) {
    Packet p(rng() % 12);
    for (auto& b : p)
      b = static_cast<uint8_t>(rng());
    corpus.push_back(p);
  }
  for (const Packet& p : corpus) {
    const uint8_t* d = p.empty() ? nullptr : p.data();
    const int32_t len = static_cast<int32_t>(p.size());
    uint8_t toc_a = 0, toc_b = 0;
    const uint8_t* fa[48];
    const unsigned char* fb[48];
    int16_t sa[48];
    opus_int16 sb[48];
    int pa = -1, pb = -1;
    static const uint8_t kEmpty[1] = {0};
    const uint8_t* dd = d ? d : kEmpty;
    const int ra = tarsi_packet_parse(dd, len, &toc_a, fa, sa, &pa);
    const int rb = opus_packet_parse(dd, len, &toc_b, fb, sb, &pb);
    ASSERT_EQ(ra, rb) << "len " << len;
    if (rb > 0) {
      EXPECT_EQ(toc_a, toc_b);
      EXPECT_EQ(pa, pb);
      for (int i = 0; i < rb; i++) {
        EXPECT_EQ(sa[i], sb[i]);
        EXPECT_EQ(fa[i] - dd, fb[i] - dd);
      }
    }
    EXPECT_EQ(tarsi_packet_get_nb_frames(dd, len),
              opus_packet_get_nb_frames(dd, len));
    if (len > 0) {
      EXPECT_EQ(tarsi_packet_get_bandwidth(d), opus_packet_get_bandwidth(d));
      EXPECT_EQ(tarsi_packet_get_nb_channels(d),
                opus_packet_get_nb_channels(d));
      for (int fs : {8000, 12000, 16000, 24000, 48000}) {
        EXPECT_EQ(tarsi_packet_get_samples_per_frame(d, fs),
                  opus_packet_get_samples_per_frame(d, fs));
        EXPECT_EQ(tarsi_packet_get_total_samples(d, len, fs),
                  opus_packet_get_nb_samples(d, len, fs));
      }
    }
  }
}

TEST(TarsiPacketTest, PadAndUnpadMatchLibopusOctetForOctet) {
  std::vector<Packet> corpus = PacketCorpus();
  std::mt19937 rng(5);
  for (const Packet& p : corpus) {
    for (int extra : {0, 1, 2, 254, 255, 256, 600}) {
      const int32_t len = p.size();
      Packet a(len + extra + 8, 0xEE), b(len + extra + 8, 0xEE);
      std::copy(p.begin(), p.end(), a.begin());
      std::copy(p.begin(), p.end(), b.begin());
      const int ra = tarsi_packet_pad(a.data(), len, len + extra);
      const int rb = opus_packet_pad(b.data(), len, len + extra);
      ASSERT_EQ(ra, rb);
      ASSERT_EQ(a, b) << "pad " << extra;
      if (ra == 0) {
        const int ua = tarsi_packet_unpad(a.data(), len + extra);
        const int ub = opus_packet_unpad(b.data(), len + extra);
        ASSERT_EQ(ua, ub);
        ASSERT_EQ(a, b);
      }
    }
    // Shrinking is a bad argument.
    Packet a = p;
    EXPECT_EQ(tarsi_packet_pad(a.data(), a.size(), a.size() - 1),
              TARSI_BAD_ARG);
  }
  EXPECT_EQ(tarsi_packet_pad(nullptr, 0, 10), TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_packet_unpad(nullptr, 0), TARSI_BAD_ARG);
  // Random octets: both sides agree on the error codes too.
  for (int n = 0; n < 2000; n++) {
    Packet p(1 + rng() % 40);
    for (auto& b : p)
      b = static_cast<uint8_t>(rng());
    Packet a = p, b = p;
    a.resize(p.size() + 20);
    b.resize(p.size() + 20);
    ASSERT_EQ(tarsi_packet_pad(a.data(), p.size(), p.size() + 20),
              opus_packet_pad(b.data(), p.size(), p.size() + 20));
    ASSERT_EQ(a, b);
    Packet c = p, e = p;
    ASSERT_EQ(tarsi_packet_unpad(c.data(), c.size()),
              opus_packet_unpad(e.data(), e.size()));
    ASSERT_EQ(c, e);
  }
}

TEST(TarsiPacketTest, MultistreamPadAndUnpadMatchLibopus) {
  int err = 0;
  const unsigned char mapping[4] = {0, 1, 2, 3};
  OpusMSEncoder* enc = opus_multistream_encoder_create(
      48000, 4, 4, 0, mapping, OPUS_APPLICATION_AUDIO, &err);
  ASSERT_EQ(err, OPUS_OK);
  std::vector<int16_t> pcm(960 * 4);
  for (size_t i = 0; i < pcm.size(); i++)
    pcm[i] = static_cast<int16_t>(5000 * std::sin(i * 0.01));
  for (int n = 0; n < 4; n++) {
    Packet p(4000);
    const int len =
        opus_multistream_encode(enc, pcm.data(), 960, p.data(), p.size());
    ASSERT_GT(len, 0);
    Packet a(len + 100), b(len + 100);
    std::copy(p.begin(), p.begin() + len, a.begin());
    std::copy(p.begin(), p.begin() + len, b.begin());
    ASSERT_EQ(tarsi_multistream_packet_pad(a.data(), len, len + 100, 4),
              opus_multistream_packet_pad(b.data(), len, len + 100, 4));
    ASSERT_EQ(a, b);
    const int ua = tarsi_multistream_packet_unpad(a.data(), len + 100, 4);
    ASSERT_EQ(ua, opus_multistream_packet_unpad(b.data(), len + 100, 4));
    ASSERT_EQ(a, b);
    EXPECT_EQ(ua, len);
  }
  opus_multistream_encoder_destroy(enc);
}

TEST(TarsiPacketTest, RepacketizerMatchesLibopus) {
  std::vector<Packet> frames =
      LibopusPackets(48000, 1, OPUS_APPLICATION_AUDIO, 100, 40000, 1, 12);
  std::vector<Packet> cbr =
      LibopusPackets(48000, 1, OPUS_APPLICATION_AUDIO, 100, 40000, 0, 4);
  frames.insert(frames.end(), cbr.begin(), cbr.end());
  TarsiRepacketizer* ours = tarsi_repacketizer_create();
  OpusRepacketizer* ref = opus_repacketizer_create();
  for (size_t start = 0; start < frames.size(); start += 5) {
    tarsi_repacketizer_init(ours);
    opus_repacketizer_init(ref);
    for (size_t i = start; i < frames.size() && i < start + 13; i++) {
      ASSERT_EQ(
          tarsi_repacketizer_cat(ours, frames[i].data(), frames[i].size()),
          opus_repacketizer_cat(ref, frames[i].data(), frames[i].size()));
    }
    const int nb = tarsi_repacketizer_get_nb_frames(ours);
    ASSERT_EQ(nb, opus_repacketizer_get_nb_frames(ref));
    for (int begin = -1; begin <= nb; begin++) {
      for (int end = begin; end <= nb + 1; end++) {
        for (int maxlen : {10, 200, 1500}) {
          Packet a(maxlen, 0x55), b(maxlen, 0x55);
          ASSERT_EQ(
              tarsi_repacketizer_out_range(ours, begin, end, a.data(), maxlen),
              opus_repacketizer_out_range(ref, begin, end, b.data(), maxlen));
          ASSERT_EQ(a, b);
        }
      }
    }
    Packet a(1500), b(1500);
    ASSERT_EQ(tarsi_repacketizer_out(ours, a.data(), 1500),
              opus_repacketizer_out(ref, b.data(), 1500));
    ASSERT_EQ(a, b);
  }
  // A different configuration is refused.
  tarsi_repacketizer_init(ours);
  opus_repacketizer_init(ref);
  Packet other =
      LibopusPackets(16000, 1, OPUS_APPLICATION_VOIP, 200, 20000, 1, 1)[0];
  ASSERT_EQ(tarsi_repacketizer_cat(ours, frames[0].data(), frames[0].size()),
            0);
  EXPECT_EQ(tarsi_repacketizer_cat(ours, other.data(), other.size()),
            TARSI_INVALID_PACKET);
  EXPECT_EQ(tarsi_repacketizer_cat(ours, other.data(), 0),
            TARSI_INVALID_PACKET);
  EXPECT_EQ(tarsi_repacketizer_get_size(),
            static_cast<int>(sizeof(TarsiRepacketizer)));
  tarsi_repacketizer_destroy(ours);
  opus_repacketizer_destroy(ref);
}

TEST(TarsiPacketTest, FrameLengthCoding) {
  struct Case {
    int size;
    std::vector<uint8_t> octets;
  };
  const Case cases[] = {{0, {0}},
                        {251, {251}},
                        {252, {252, 0}},
                        {300, {252, 12}},
                        {1275, {255, 255}}};
  for (const Case& c : cases) {
    uint8_t buf[2] = {0, 0};
    const int n = tarsi_encode_size(c.size, buf);
    ASSERT_EQ(n, static_cast<int>(c.octets.size())) << c.size;
    for (int i = 0; i < n; i++)
      EXPECT_EQ(buf[i], c.octets[i]) << c.size;
  }
}

}  // namespace tarsi_packet_test
