// Multiple-description encoding at 16 kHz mono: round trips through our
// decoder in every decode mode, the FEC distance, and the requests.
#include <opus.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"
#include "codecs/tarsi/src/tarsi_encoder.h"
#include "gtest/gtest.h"
#include "tests/codecs/tarsi/tarsi_mdc_test_support.h"

namespace tarsi_encoder_mdc_test {

// The shared encoder and decoder helpers.
using namespace tarsi_mdc_test_support;  // NOLINT(build/namespaces)

constexpr int kFs = 16000;
constexpr int kFrame = 320;

std::vector<int16_t> SpeechLike(int samples) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 300);
  std::vector<int16_t> pcm(samples);
  for (int i = 0; i < samples; i++) {
    const double t = static_cast<double>(i) / kFs;
    const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
    const double v = env * (6000 * std::sin(2 * M_PI * 170 * t +
                                            1.5 * std::sin(2 * M_PI * 5 * t)) +
                            2500 * std::sin(2 * M_PI * 1300 * t)) +
                     noise(rng);
    pcm[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
  }
  return pcm;
}

EncoderPtr MdcEncoder(int bitrate) {
  int err = 1;
  EncoderPtr st(tarsi_encoder_create(kFs, 1, TARSI_APPLICATION_VOIP, &err));
  EXPECT_EQ(err, TARSI_OK);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 4002, bitrate), 0);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20013, 1), 0);
  return st;
}

// Every packet carries description 1 and, in its padding, the previous
// frame's description 0: libopus decodes it as a plain packet, and our
// decoder decodes the frame from both descriptions at least as well as
// from either alone, each of which still gives a usable signal.
TEST(TarsiEncoderMdc, BothDescriptionsBeatEitherAlone) {
  EncoderPtr st = MdcEncoder(24000);
  int32_t lookahead = 0;
  tarsi_encoder_ctl(st.get(), 4027, reinterpret_cast<intptr_t>(&lookahead));
  const std::vector<int16_t> in = SpeechLike(kFs * 2);
  const auto packets = EncodeAll(st.get(), in, kFrame);
  ASSERT_EQ(packets.size(), in.size() / kFrame);
  int err = 0;
  OpusDecoder* ref = opus_decoder_create(kFs, 1, &err);
  DecoderPtr both = NewDecoder(kFs), first = NewDecoder(kFs),
             second = NewDecoder(kFs);
  std::vector<int16_t> out_both(in.size()), out_cur(in.size()),
      out_next(in.size()), pcm(kFrame);
  for (size_t k = 0; k + 1 < packets.size(); k++) {
    EXPECT_TRUE(tarsi_packet_is_mdc(packets[k].data(),
                                    static_cast<int32_t>(packets[k].size())))
        << k;
    ASSERT_EQ(
        opus_decode(ref, packets[k].data(), static_cast<int>(packets[k].size()),
                    pcm.data(), kFrame, 0),
        kFrame)
        << "libopus reads packet " << k << " as a plain packet";
    ASSERT_EQ(DecodeFrame(both.get(), packets, k, TARSI_DECODE_BOTH,
                          &out_both[k * kFrame], kFrame),
              kFrame);
    ASSERT_EQ(DecodeFrame(first.get(), packets, k, TARSI_DECODE_CURRENT,
                          &out_cur[k * kFrame], kFrame),
              kFrame);
    ASSERT_EQ(DecodeFrame(second.get(), packets, k, TARSI_DECODE_NEXT,
                          &out_next[k * kFrame], kFrame),
              kFrame);
  }
  const int from = kFs / 5;
  const int to = static_cast<int>(packets.size() - 2) * kFrame - lookahead;
  const double snr_both = Snr(in, out_both, lookahead, from, to);
  const double snr_cur = Snr(in, out_cur, lookahead, from, to);
  const double snr_next = Snr(in, out_next, lookahead, from, to);
  std::printf("both %.2f dB, description 1 %.2f dB, description 0 %.2f dB\n",
              snr_both, snr_cur, snr_next);
  EXPECT_GE(snr_both, snr_cur);
  EXPECT_GE(snr_both, snr_next);
  EXPECT_GT(snr_cur, 3.0);
  EXPECT_GT(snr_next, 3.0);
  EXPECT_GT(snr_both, 6.0);
  opus_decoder_destroy(ref);
}

// A lost packet's frame comes back from the next packet's delayed
// description, far better than concealment.
TEST(TarsiEncoderMdc, LostPacketComesBackFromTheNextOne) {
  EncoderPtr st = MdcEncoder(24000);
  int32_t lookahead = 0;
  tarsi_encoder_ctl(st.get(), 4027, reinterpret_cast<intptr_t>(&lookahead));
  const std::vector<int16_t> in = SpeechLike(kFs * 2);
  const auto packets = EncodeAll(st.get(), in, kFrame);
  DecoderPtr rec = NewDecoder(kFs), plc = NewDecoder(kFs),
             whole = NewDecoder(kFs);
  std::vector<int16_t> a(kFrame), b(kFrame), w(kFrame);
  LostFrameErrors errors;
  for (size_t k = 0; k + 1 < packets.size(); k++) {
    const bool lost = k >= 10 && k % 7 == 0;
    ASSERT_EQ(DecodeFrame(whole.get(), packets, k, TARSI_DECODE_BOTH, w.data(),
                          kFrame),
              kFrame);
    if (lost) {
      ASSERT_EQ(DecodeFrame(rec.get(), packets, k, TARSI_DECODE_NEXT, a.data(),
                            kFrame),
                kFrame);
      ASSERT_EQ(tarsi_decode(plc.get(), nullptr, 0, b.data(), kFrame, 0,
                             nullptr, TARSI_DECODE_PLC),
                kFrame);
      errors.Add(w, a, b);
    } else {
      ASSERT_EQ(DecodeFrame(rec.get(), packets, k, TARSI_DECODE_BOTH, a.data(),
                            kFrame),
                kFrame);
      ASSERT_EQ(DecodeFrame(plc.get(), packets, k, TARSI_DECODE_BOTH, b.data(),
                            kFrame),
                kFrame);
    }
  }
  const double rec_snr = errors.RecoveredSnr();
  const double plc_snr = errors.ConcealedSnr();
  std::printf("lost frames: delayed description %.2f dB, concealed %.2f dB\n",
              rec_snr, plc_snr);
  EXPECT_GT(rec_snr, plc_snr + 3.0);
}

// With loss and in-band FEC the side packets announce the FEC copy at the
// requested distance, rounded up to 2, 4, 8 or 16 frames.
TEST(TarsiEncoderMdc, FecCopyAtTheRequestedDistance) {
  const struct {
    int request;
    int distance;
  } rows[] = {{2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {100, 16}};
  const std::vector<int16_t> in = SpeechLike(kFs * 2);
  for (const auto& r : rows) {
    EncoderPtr st = MdcEncoder(32000);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4012, 1), 0);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4014, 20), 0);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20018, r.request), 0);
    const auto packets = EncodeAll(st.get(), in, kFrame);
    int32_t used = 0;
    ASSERT_EQ(
        tarsi_encoder_ctl(st.get(), 20017, reinterpret_cast<intptr_t>(&used)),
        0);
    EXPECT_EQ(used, r.distance) << "request " << r.request;
    int with_copy = 0;
    for (const auto& p : packets) {
      const int32_t len = static_cast<int32_t>(p.size());
      if (tarsi_packet_has_redundancy(p.data(), len) > 0) {
        with_copy++;
        EXPECT_EQ(tarsi_packet_fec_offset(p.data(), len), r.distance)
            << "request " << r.request;
      }
    }
    EXPECT_GT(with_copy, 0) << "request " << r.request;
    // A reset leaves the request at 0.
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4028, 0), 0);
    int32_t req = -5;
    tarsi_encoder_ctl(st.get(), 20019, reinterpret_cast<intptr_t>(&req));
    EXPECT_EQ(req, 0);
  }
}

// A lost frame comes back from the FEC copy that the packet d frames
// later carries (decode mode 10001), far better than concealment.
TEST(TarsiEncoderMdc, LostFrameComesBackFromTheFecCopy) {
  const std::vector<int16_t> in = SpeechLike(kFs * 2);
  for (const int d : {2, 4, 8, 16}) {
    EncoderPtr st = MdcEncoder(32000);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4012, 1), 0);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4014, 20), 0);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20018, d), 0);
    const auto packets = EncodeAll(st.get(), in, kFrame);
    DecoderPtr rec = NewDecoder(kFs), plc = NewDecoder(kFs),
               whole = NewDecoder(kFs);
    std::vector<int16_t> a(kFrame), b(kFrame), w(kFrame);
    LostFrameErrors errors;
    int recovered = 0;
    for (size_t k = 0; k + 1 < packets.size(); k++) {
      ASSERT_EQ(DecodeFrame(whole.get(), packets, k, TARSI_DECODE_BOTH,
                            w.data(), kFrame),
                kFrame);
      const size_t src = k + d;
      const bool lost = k >= 20 && k % 9 == 0 && src < packets.size() &&
                        tarsi_packet_fec_offset(
                            packets[src].data(),
                            static_cast<int32_t>(packets[src].size())) == d;
      if (lost) {
        recovered++;
        const int32_t lengths[6] = {
            static_cast<int32_t>(packets[src].size()), 0, 0, 0, 0, 0};
        ASSERT_EQ(tarsi_decode(rec.get(), packets[src].data(), lengths[0],
                               a.data(), kFrame, 1, lengths, TARSI_DECODE_FEC),
                  kFrame);
        ASSERT_EQ(tarsi_decode(plc.get(), nullptr, 0, b.data(), kFrame, 0,
                               nullptr, TARSI_DECODE_PLC),
                  kFrame);
        errors.Add(w, a, b);
      } else {
        ASSERT_EQ(DecodeFrame(rec.get(), packets, k, TARSI_DECODE_BOTH,
                              a.data(), kFrame),
                  kFrame);
        ASSERT_EQ(DecodeFrame(plc.get(), packets, k, TARSI_DECODE_BOTH,
                              b.data(), kFrame),
                  kFrame);
      }
    }
    ASSERT_GT(recovered, 0) << "distance " << d;
    const double rec_snr = errors.RecoveredSnr();
    const double plc_snr = errors.ConcealedSnr();
    std::printf("distance %d: FEC copy %.2f dB, concealed %.2f dB\n", d,
                rec_snr, plc_snr);
    EXPECT_GT(rec_snr, plc_snr + 3.0) << "distance " << d;
  }
}

// Requests and frame sizes the multiple-description encoder refuses.
TEST(TarsiEncoderMdc, RefusedSettings) {
  int err = 0;
  EncoderPtr stereo(tarsi_encoder_create(kFs, 2, TARSI_APPLICATION_VOIP, &err));
  EXPECT_EQ(tarsi_encoder_ctl(stereo.get(), 20001, 1), TARSI_BAD_ARG);
  EncoderPtr wide(tarsi_encoder_create(48000, 1, TARSI_APPLICATION_VOIP, &err));
  EXPECT_EQ(tarsi_encoder_ctl(wide.get(), 20001, 1), TARSI_BAD_ARG);

  EncoderPtr st(tarsi_encoder_create(kFs, 1, TARSI_APPLICATION_VOIP, &err));
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20005, 1), TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20005, 4), TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20018, -2), TARSI_BAD_ARG);
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20013, 3), TARSI_BAD_ARG);
  // Descriptions with a description count of 1: refused, and the frame
  // goes out plain.
  EXPECT_EQ(tarsi_encoder_ctl(st.get(), 20001, 1), TARSI_BAD_ARG);
  const std::vector<int16_t> in = SpeechLike(kFs);
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  const int32_t plain_len =
      tarsi_encode(st.get(), in.data(), kFrame, out, lengths, 1500);
  ASSERT_GT(plain_len, 1);
  EXPECT_FALSE(tarsi_packet_is_mdc(out, plain_len));
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20005, 2), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20001, 1), 0);
  for (const int samples : {40, 80, 1280, 1920}) {
    EXPECT_EQ(tarsi_encode(st.get(), in.data(), samples, out, lengths, 1500),
              TARSI_BAD_ARG)
        << samples;
  }
  for (const int samples : {160, 320, 640, 960}) {
    EXPECT_GT(tarsi_encode(st.get(), in.data(), samples, out, lengths, 1500), 1)
        << samples;
  }
  // The plain flag switches descriptions off.
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20022, 1), 0);
  int32_t on = -1;
  tarsi_encoder_ctl(st.get(), 20002, reinterpret_cast<intptr_t>(&on));
  EXPECT_EQ(on, 0);
}

// A multi-frame packet without descriptions (40 ms CELT) sets the FEC
// offset request to -1; a reset brings it to 0.
TEST(TarsiEncoderMdc, MultiFramePacketClearsTheFecOffsetRequest) {
  int err = 0;
  EncoderPtr st(tarsi_encoder_create(48000, 1, TARSI_APPLICATION_AUDIO, &err));
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 11002, TARSI_MODE_CELT_ONLY), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20018, 4), 0);
  std::vector<int16_t> in(1920, 0);
  for (int i = 0; i < 1920; i++)
    in[i] = static_cast<int16_t>(5000 * std::sin(i * 0.05));
  uint8_t out[1500];
  int32_t lengths[TARSI_ENC_LENGTHS];
  const int32_t len =
      tarsi_encode(st.get(), in.data(), 1920, out, lengths, 1500);
  ASSERT_GT(len, 1);
  EXPECT_EQ(tarsi_packet_get_nb_frames(out, len), 2) << "a multi-frame packet";
  int32_t req = 0;
  tarsi_encoder_ctl(st.get(), 20019, reinterpret_cast<intptr_t>(&req));
  EXPECT_EQ(req, -1);
}

// Automatic switching: a setting holds for 50 calls, then descriptions
// follow the loss rate (on above 5 %, off at 0 %).
TEST(TarsiEncoderMdc, AutomaticSwitchingFollowsLossAfter50Calls) {
  int err = 0;
  EncoderPtr st(tarsi_encoder_create(kFs, 1, TARSI_APPLICATION_VOIP, &err));
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, 24000), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20005, 2), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20013, 2), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4014, 10), 0);
  const std::vector<int16_t> in = SpeechLike(kFs * 4);
  std::vector<int> mdc;
  for (int call = 0; call < 160; call++) {
    if (call == 80) {
      ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4014, 0), 0);
    }
    uint8_t out[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len =
        tarsi_encode(st.get(), in.data() + (call % 200) * kFrame, kFrame, out,
                     lengths, sizeof(out));
    ASSERT_GT(len, 1);
    mdc.push_back(tarsi_packet_is_mdc(out, len));
  }
  for (int call = 0; call < 160; call++) {
    // On at the 51st call; the count restarts with the switch, so the
    // loss drop at call 80 takes effect 50 calls after it.
    const bool want = call >= 50 && call < 101;
    EXPECT_EQ(mdc[call] != 0, want) << "call " << call;
  }
}

// Request 20013 also switches descriptions on at 48 kHz: the frames are
// wide-band SILK descriptions that our decoder reads in every mode and
// libopus as plain packets.
TEST(TarsiEncoderMdc, DescriptionsAt48kHzThroughRequest20013) {
  int err = 0;
  EncoderPtr st(tarsi_encoder_create(48000, 1, TARSI_APPLICATION_VOIP, &err));
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4002, 32000), 0);
  ASSERT_EQ(tarsi_encoder_ctl(st.get(), 20013, 1), 0);
  DecoderPtr both(tarsi_decoder_create(48000, 1, &err));
  OpusDecoder* ref = opus_decoder_create(48000, 1, &err);
  std::vector<std::vector<uint8_t>> packets;
  std::vector<int16_t> in(960), pcm(960);
  for (int f = 0; f < 12; f++) {
    for (int i = 0; i < 960; i++)
      in[i] = static_cast<int16_t>(6000 * std::sin((f * 960 + i) * 0.023));
    uint8_t out[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len =
        tarsi_encode(st.get(), in.data(), 960, out, lengths, sizeof(out));
    ASSERT_GT(len, 1);
    EXPECT_TRUE(tarsi_packet_is_mdc(out, len)) << f;
    EXPECT_EQ(out[0] & 0x80, 0) << "SILK-only";
    ASSERT_EQ(opus_decode(ref, out, len, pcm.data(), 960, 0), 960);
    packets.emplace_back(out, out + len);
  }
  for (size_t k = 0; k + 1 < packets.size(); k++) {
    std::vector<uint8_t> buf = packets[k];
    buf.insert(buf.end(), packets[k + 1].begin(), packets[k + 1].end());
    const int32_t lengths[6] = {static_cast<int32_t>(packets[k].size()),
                                static_cast<int32_t>(packets[k + 1].size()),
                                0,
                                0,
                                0,
                                0};
    EXPECT_EQ(
        tarsi_decode(both.get(), buf.data(), static_cast<int32_t>(buf.size()),
                     pcm.data(), 960, 0, lengths, TARSI_DECODE_BOTH),
        960)
        << k;
  }
  opus_decoder_destroy(ref);
}

}  // namespace tarsi_encoder_mdc_test

namespace tarsi_encoder_mdc_test {

// Constant rate with descriptions: the primary packet grows so that,
// with the side packet in its padding, it takes the frame's octets; it
// still carries the side packet, libopus still decodes it as a plain
// packet and our decoder decodes it from both descriptions and from the
// delayed one.
TEST(TarsiEncoderMdc, ConstantRatePadsThePrimaryPacket) {
  for (const int bitrate : {24000, 32000, 48000}) {
    SCOPED_TRACE(bitrate);
    EncoderPtr st = MdcEncoder(bitrate);
    ASSERT_EQ(tarsi_encoder_ctl(st.get(), 4006, 0), 0);
    const int32_t cbr_bytes = bitrate / 400;
    const std::vector<int16_t> in = SpeechLike(kFs * 2);
    int err = 0;
    OpusDecoder* ref = opus_decoder_create(kFs, 1, &err);
    std::vector<std::vector<uint8_t>> packets;
    int at_rate = 0;
    for (size_t pos = 0; pos + kFrame <= in.size(); pos += kFrame) {
      uint8_t out[1500];
      int32_t lengths[TARSI_ENC_LENGTHS];
      const int32_t len =
          tarsi_encode(st.get(), in.data() + pos, kFrame, out, lengths, 1500);
      ASSERT_GT(len, 1);
      // Never below the constant size; above it only by the side packet's
      // framing octets, which the SILK budget does not hold.
      EXPECT_GE(len, cbr_bytes) << packets.size();
      EXPECT_LE(len, cbr_bytes + 10) << packets.size();
      at_rate += len == cbr_bytes;
      EXPECT_TRUE(tarsi_packet_is_mdc(out, len)) << packets.size();
      int16_t pcm[kFrame];
      EXPECT_EQ(opus_decode(ref, out, len, pcm, kFrame, 0), kFrame);
      packets.emplace_back(out, out + len);
    }
    opus_decoder_destroy(ref);
    EXPECT_GT(at_rate, 0);
    DecoderPtr both = NewDecoder(kFs), next = NewDecoder(kFs);
    int16_t pcm[kFrame];
    for (size_t k = 0; k + 1 < packets.size(); k++) {
      ASSERT_EQ(
          DecodeFrame(both.get(), packets, k, TARSI_DECODE_BOTH, pcm, kFrame),
          kFrame);
      ASSERT_EQ(
          DecodeFrame(next.get(), packets, k, TARSI_DECODE_NEXT, pcm, kFrame),
          kFrame);
    }
  }
}

}  // namespace tarsi_encoder_mdc_test
