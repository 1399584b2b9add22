#include <gtest/gtest.h>
#include <opus/opus.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/nbr_audio_decoder_opus.h"
#include "audio/codec/nbr_audio_encoder_opus.h"
#include "audio/codec/nbr_audio_encoder_tarsi.h"
#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace nbr_audio_opus_test {

struct Output {
  explicit Output(int capacity, int16_t fill = 0x1234)
      : storage(capacity, fill) {
    audio.capacity = capacity;
    audio.samples = storage.data();
  }
  std::vector<int16_t> storage;
  DecodedAudio audio;
};

struct EncodeCase {
  int rate;
  int channels;
  int bitrate;
  int complexity;
  bool fec;
  int frame_ms;
  int mode;
};

// Feeds 10 ms blocks and collects the packets that come out.
std::vector<std::vector<uint8_t>> EncodeWithWrapper(
    NBRAudioEncoder* encoder,
    const std::vector<int16_t>& pcm,
    int rate,
    int channels,
    std::vector<uint32_t>* timestamps) {
  std::vector<std::vector<uint8_t>> packets;
  const size_t block = static_cast<size_t>(rate / 100) * channels;
  for (size_t pos = 0; pos + block <= pcm.size(); pos += block) {
    std::unique_ptr<NBRCpuMemory> out;
    EncodedAudioInfo info;
    ClearEncodedAudioInfo(&info);
    const uint32_t ts = static_cast<uint32_t>(pos / channels);
    EXPECT_EQ(encoder->Encode(ts, pcm.data() + pos, block, &out, &info), 0);
    if (info.size > 0) {
      packets.emplace_back(out->data(), out->data() + info.size);
      if (timestamps) {
        timestamps->push_back(info.timestamp);
      }
    }
  }
  return packets;
}

TEST(OpusEncoderWrapperTest, PacketsEqualLibopusByteForByte) {
  const EncodeCase cases[] = {
      {48000, 1, 32000, 5, false, 20, 0},
      {48000, 1, 32000, 9, false, 20, 0},
      {48000, 2, 64000, 9, true, 20, 1},
      {16000, 1, 24000, 5, true, 40, 0},
  };
  for (const EncodeCase& c : cases) {
    AudioEncoderConfig config;
    config.enc_sample_rate = c.rate;
    config.enc_channel_num = c.channels;
    config.enc_bitrate = c.bitrate;
    config.enc_complexy = c.complexity;
    config.enc_use_fec = c.fec;
    config.enc_loss_rate = c.fec ? 10 : 0;
    config.frame_ms = c.frame_ms;
    config.mode = c.mode;
    auto encoder = CreateAudioEncoder(config);
    ASSERT_NE(encoder, nullptr);
    ASSERT_FALSE(encoder->is_tarsi());
    const int frame = c.rate * c.frame_ms / 1000;
    auto pcm = codec_test::VoicedSignal(c.rate, c.channels, frame * 12);
    std::vector<uint32_t> timestamps;
    auto ours =
        EncodeWithWrapper(encoder.get(), pcm, c.rate, c.channels, &timestamps);
    ASSERT_EQ(ours.size(), 12u);

    int error = 0;
    OpusEncoder* ref = opus_encoder_create(
        c.rate, c.channels,
        c.mode == 1 ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP, &error);
    ASSERT_EQ(error, OPUS_OK);
    opus_encoder_ctl(ref, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
    opus_encoder_ctl(ref, OPUS_SET_BITRATE(c.bitrate));
    opus_encoder_ctl(ref, OPUS_SET_INBAND_FEC(c.fec ? 1 : 0));
    opus_encoder_ctl(ref, OPUS_SET_COMPLEXITY(c.complexity));
    opus_encoder_ctl(ref, OPUS_SET_DTX(0));
    opus_encoder_ctl(ref, OPUS_SET_PACKET_LOSS_PERC(c.fec ? 10 : 0));
    opus_encoder_ctl(ref, OPUS_SET_VBR(1));
    for (int i = 0; i < 12; ++i) {
      std::vector<uint8_t> p(1500);
      const int n = opus_encode(ref, pcm.data() + i * frame * c.channels, frame,
                                p.data(), 1500);
      ASSERT_GT(n, 0);
      p.resize(n);
      EXPECT_EQ(ours[i], p) << "packet " << i << " rate " << c.rate;
      EXPECT_EQ(timestamps[i], static_cast<uint32_t>(i * frame));
    }
    opus_encoder_destroy(ref);
  }
}

TEST(OpusDecoderWrapperTest, PcmEqualsLibopusDecode) {
  for (int channels : {1, 2}) {
    AudioEncoderConfig config;
    config.enc_channel_num = channels;
    auto encoder = CreateAudioEncoder(config);
    auto pcm = codec_test::VoicedSignal(48000, channels, 960 * 10);
    auto packets =
        EncodeWithWrapper(encoder.get(), pcm, 48000, channels, nullptr);
    ASSERT_EQ(packets.size(), 10u);

    NBRAudioDecoderOpusImpl ours(48000, channels);
    int error = 0;
    OpusDecoder* ref = opus_decoder_create(48000, channels, &error);
    for (const auto& p : packets) {
      Output out(5760 * 2);
      const int n =
          ours.Decode(p.data(), p.size(), &out.audio, false, nullptr, 0);
      ASSERT_EQ(n, 960);
      EXPECT_EQ(out.audio.length, 960 * channels);
      EXPECT_EQ(out.audio.sample_rate, 48000);
      EXPECT_EQ(out.audio.channels, channels);
      std::vector<int16_t> expected(960 * channels);
      ASSERT_EQ(opus_decode(ref, p.data(), static_cast<opus_int32>(p.size()),
                            expected.data(), 960, 0),
                960);
      EXPECT_TRUE(
          std::equal(expected.begin(), expected.end(), out.storage.begin()));
    }
    opus_decoder_destroy(ref);
  }
}

// Runs speech then a long digital silence through a DTX encoder and returns,
// for every frame of the silence, the size handed out.
std::vector<uint64_t> SilenceSizes(NBRAudioEncoder* encoder, int frames) {
  const int frame = 960;
  auto speech = codec_test::VoicedSignal(48000, 1, frame * 10);
  EncodeWithWrapper(encoder, speech, 48000, 1, nullptr);
  std::vector<int16_t> silence(frame, 0);
  std::vector<uint64_t> sizes;
  for (int i = 0; i < frames; ++i) {
    std::unique_ptr<NBRCpuMemory> out;
    EncodedAudioInfo info;
    ClearEncodedAudioInfo(&info);
    EXPECT_EQ(encoder->Encode(0, silence.data(), 480, &out, &info), 0);
    EXPECT_EQ(encoder->Encode(0, silence.data() + 480, 480, &out, &info), 0);
    sizes.push_back(info.size);
  }
  return sizes;
}

// The library refreshes a long silence on its own with ordinary packets;
// between two ordinary packets only the first DTX packet goes out.
TEST(OpusEncoderWrapperTest, DtxSendsOnlyTheFirstDtxPacketOfASilence) {
  AudioEncoderConfig config;
  config.enc_use_dtx = true;
  NBRAudioEncoderOpusImpl encoder(config);
  auto sizes = SilenceSizes(&encoder, 60);
  bool in_dtx = false;
  int withheld = 0;
  int sent_dtx = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] > 2) {
      in_dtx = false;
    } else if (sizes[i] > 0) {
      EXPECT_FALSE(in_dtx) << "second DTX packet sent at " << i;
      in_dtx = true;
      ++sent_dtx;
    } else {
      EXPECT_TRUE(in_dtx) << "withheld outside a DTX run at " << i;
      ++withheld;
    }
  }
  EXPECT_GE(sent_dtx, 1);
  EXPECT_GT(withheld, 30);
  EXPECT_EQ(encoder.dtx_total(), withheld + sent_dtx);
}

TEST(TarsiEncoderWrapperTest, DtxSendsOneOutOfIntervalPlusOne) {
  AudioEncoderConfig config;
  config.use_tarsi = true;
  config.enc_use_dtx = true;
  config.dtx_intervals = 10;  // the smallest interval the check accepts
  NBRAudioEncoderTarsiImpl encoder(config);
  auto sizes = SilenceSizes(&encoder, 80);
  EXPECT_GT(encoder.dtx_total(), 40);
  int first_dtx = -1;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] > 0 && sizes[i] <= 2) {
      first_dtx = static_cast<int>(i);
      break;
    }
  }
  ASSERT_GE(first_dtx, 0) << "the Tarsi encoder produced no DTX packet";
  // DTX packets 1, 11, 22, 33, ... of the silence are sent.
  std::vector<int> sent;
  for (size_t i = first_dtx; i < sizes.size(); ++i) {
    if (sizes[i] > 2) {
      break;  // left the silence
    }
    if (sizes[i] > 0) {
      sent.push_back(static_cast<int>(i) - first_dtx + 1);
    }
  }
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0], 1);
  EXPECT_EQ(sent[1], 11);
  EXPECT_EQ(sent[2], 22);
  EXPECT_EQ(sent[3], 33);
}

// Records the clear-state requests of the bitrate-drop rule and can refuse
// them.
class DropRuleEncoder : public NBRAudioEncoderOpusImpl {
 public:
  explicit DropRuleEncoder(const AudioEncoderConfig& config)
      : NBRAudioEncoderOpusImpl(config) {}
  int clear_requests = 0;
  bool refuse_clear = false;

 protected:
  int ClearSilkState() override {
    ++clear_requests;
    return refuse_clear ? -1 : NBRAudioEncoderOpusImpl::ClearSilkState();
  }
};

TEST(OpusEncoderWrapperTest, BitrateDropRule) {
  struct Case {
    int from;
    int to;
    bool clears;
  };
  const Case cases[] = {
      {24000, 20000, true},   // at most 29999 and 4000 below
      {21000, 20000, false},  // only 1000 below at 20000
      {32000, 29000, true},  {33000, 30000, false},  // above 29999
      {15000, 14000, true},  // at most 14999 and 1000 below
      {14500, 14000, false}, {20000, 24000, false},  // a rise
  };
  for (const Case& c : cases) {
    AudioEncoderConfig config;
    config.enc_bitrate = c.from;
    DropRuleEncoder encoder(config);
    encoder.clear_requests = 0;
    EXPECT_TRUE(encoder.SetBitrate(c.to));
    EXPECT_EQ(encoder.clear_requests, c.clears ? 1 : 0)
        << c.from << " -> " << c.to;
    EXPECT_EQ(encoder.config().enc_bitrate, c.to);
  }
  // A refused clear-state request refuses the drop and keeps the bitrate.
  AudioEncoderConfig config;
  config.enc_bitrate = 24000;
  DropRuleEncoder encoder(config);
  encoder.refuse_clear = true;
  EXPECT_FALSE(encoder.SetBitrate(20000));
  EXPECT_EQ(encoder.config().enc_bitrate, 24000);
  opus_int32 bitrate = 0;
  opus_encoder_ctl(encoder.codec_for_testing(), OPUS_GET_BITRATE(&bitrate));
  EXPECT_EQ(bitrate, 24000);
  EXPECT_TRUE(encoder.SetBitrate(23000));  // a small drop needs no clearing
}

TEST(OpusEncoderWrapperTest, SettersKeepConfigurationOnRefusal) {
  AudioEncoderConfig config;
  config.enc_bitrate = 24000;
  NBRAudioEncoderOpusImpl encoder(config);
  EXPECT_TRUE(encoder.SetBitrate(20000));  // a drop below 30 kb/s
  EXPECT_EQ(encoder.config().enc_bitrate, 20000);
  EXPECT_FALSE(encoder.SetBitrate(5999));
  EXPECT_FALSE(encoder.SetBitrate(510001));
  EXPECT_EQ(encoder.config().enc_bitrate, 20000);
  opus_int32 bitrate = 0;
  opus_encoder_ctl(encoder.codec_for_testing(), OPUS_GET_BITRATE(&bitrate));
  EXPECT_EQ(bitrate, 20000);

  EXPECT_FALSE(encoder.SetComplexity(11));
  EXPECT_EQ(encoder.config().enc_complexy, 5);

  // The library stays in VBR mode whatever the wish.
  for (bool cbr : {true, false}) {
    EXPECT_TRUE(encoder.SetCbr(cbr));
    EXPECT_EQ(encoder.config().enc_cbr_enable, cbr);
    opus_int32 vbr = -1;
    opus_encoder_ctl(encoder.codec_for_testing(), OPUS_GET_VBR(&vbr));
    EXPECT_EQ(vbr, 1);
  }

  struct FrameCase {
    int ms;
    bool accepted;
  };
  for (const FrameCase f :
       {FrameCase{10, true}, FrameCase{20, true}, FrameCase{30, false},
        FrameCase{80, false}, FrameCase{120, true}}) {
    EXPECT_EQ(encoder.SetFrameDurationMs(f.ms), f.accepted) << f.ms;
  }
  EXPECT_TRUE(encoder.SetInternalSampleRate(16000));
  opus_int32 bandwidth = 0;
  opus_encoder_ctl(encoder.codec_for_testing(),
                   OPUS_GET_MAX_BANDWIDTH(&bandwidth));
  EXPECT_EQ(bandwidth, OPUS_BANDWIDTH_WIDEBAND);
  EXPECT_TRUE(encoder.SetDtxIntervalEnable(false));
  EXPECT_FALSE(encoder.extended_state().dtx_interval_enable);
  EXPECT_EQ(encoder.extended_state().dtx_interval_ms, 20);
}

TEST(OpusEncoderWrapperTest, InvalidConfigurationLeavesNoCodec) {
  AudioEncoderConfig config;
  config.frame_ms = 10;  // refused by the configuration check
  NBRAudioEncoderOpusImpl encoder(config);
  EXPECT_FALSE(encoder.ResetEncoder());
  std::vector<int16_t> pcm(960, 0);
  std::unique_ptr<NBRCpuMemory> out;
  EncodedAudioInfo info;
  EXPECT_EQ(encoder.Encode(0, pcm.data(), pcm.size(), &out, &info), -1);
  EXPECT_FALSE(encoder.SetBitrate(32000));
  EXPECT_FALSE(encoder.SetFec(true));
  EXPECT_FALSE(encoder.SetFrameDurationMs(20));
}

TEST(OpusEncoderWrapperTest, LibraryErrorDropsTheFrame) {
  AudioEncoderConfig config;
  NBRAudioEncoderOpusImpl encoder(config);
  // 700 + 700 samples: the accumulated 1400 are no valid Opus frame size.
  std::vector<int16_t> pcm = codec_test::VoicedSignal(48000, 1, 1400);
  std::unique_ptr<NBRCpuMemory> out;
  EncodedAudioInfo info;
  EXPECT_EQ(encoder.Encode(0, pcm.data(), 700, &out, &info), 0);
  EXPECT_EQ(encoder.Encode(700, pcm.data() + 700, 700, &out, &info), -1);
  EXPECT_EQ(encoder.accumulated_samples(), 0u);
  // The encoder goes on with whole frames.
  ClearEncodedAudioInfo(&info);
  EXPECT_EQ(encoder.Encode(1400, pcm.data(), 960, &out, &info), 0);
  EXPECT_GT(info.size, 0u);
  EXPECT_EQ(info.timestamp, 1400u);
  EXPECT_EQ(info.codec_type, kAudioCodecOpus);
}

TEST(TarsiEncoderWrapperTest, MdcAndFecOffsetRules) {
  AudioEncoderConfig config;
  config.use_tarsi = true;
  NBRAudioEncoderTarsiImpl mono(config);
  EXPECT_TRUE(mono.is_tarsi());
  EXPECT_EQ(mono.config().enc_mdc_feature, 0);
  EXPECT_FALSE(mono.SetFecOffset(2));  // no MDC
  EXPECT_TRUE(mono.SetMdcFeature(1));
  EXPECT_EQ(mono.config().enc_mdc_feature, 1);
  EXPECT_TRUE(mono.SetFecOffset(2));
  EXPECT_EQ(mono.config().enc_fec_offset, 2);
  EXPECT_FALSE(mono.SetFecOffset(17));
  EXPECT_FALSE(mono.SetFecOffset(0));
  EXPECT_EQ(mono.config().enc_fec_offset, 2);
  EXPECT_FALSE(mono.SetMdcFeature(3));

  config.enc_channel_num = 2;
  NBRAudioEncoderTarsiImpl stereo(config);
  EXPECT_TRUE(stereo.SetMdcFeature(2));
  EXPECT_EQ(stereo.config().enc_mdc_feature, 0);
}

TEST(TarsiCodecWrapperTest, RoundTripCarriesTheSignal) {
  AudioEncoderConfig config;
  config.use_tarsi = true;
  auto encoder = CreateAudioEncoder(config);
  ASSERT_TRUE(encoder->is_tarsi());
  auto pcm = codec_test::VoicedSignal(48000, 1, 960 * 20);
  std::vector<uint32_t> timestamps;
  auto packets = EncodeWithWrapper(encoder.get(), pcm, 48000, 1, &timestamps);
  ASSERT_EQ(packets.size(), 20u);
  NBRAudioDecoderTarsiImpl decoder(48000, 1);
  double energy = 0;
  for (const auto& p : packets) {
    Output out(5760);
    const int sizes[3] = {static_cast<int>(p.size()), 0, 0};
    // Layout 4: an ordinary packet.
    const int n =
        decoder.Decode(p.data(), p.size(), &out.audio, false, sizes, 4);
    ASSERT_EQ(n, 960);
    for (int i = 0; i < n; ++i) {
      energy += static_cast<double>(out.storage[i]) * out.storage[i];
    }
  }
  EXPECT_GT(energy / (960.0 * 20), 1e5);
}

TEST(OpusFamilyDecoderTest, SixthConcealmentLeavesSamples) {
  struct Case {
    bool tarsi;
    int sixth_result;
  };
  for (const Case c : {Case{false, 0}, Case{true, 480}}) {
    AudioCodecFormat format;
    format.use_tarsi = c.tarsi;
    auto decoder = CreateAudioDecoder(format);
    decoder->set_frame_duration_ms(10);
    for (int i = 1; i <= 6; ++i) {
      Output out(4000);
      const int r = decoder->Conceal(&out.audio);
      EXPECT_EQ(out.audio.length, 480) << i;
      if (i < 6) {
        EXPECT_EQ(r, 480) << i;
      } else {
        EXPECT_EQ(r, c.sixth_result);
        // Accounted only: the caller's samples are untouched.
        for (int k = 0; k < 480; ++k) {
          ASSERT_EQ(out.storage[k], 0x1234);
        }
      }
      EXPECT_EQ(decoder->ConcealmentIsSilent(&out.audio), i * 10 >= 100);
    }
  }
}

TEST(OpusFamilyDecoderTest, ConcealmentIsSilentAfterHundredMs) {
  NBRAudioDecoderOpusImpl decoder(48000, 1);
  decoder.set_frame_duration_ms(20);
  Output out(20000);
  for (int i = 0; i < 4; ++i) {
    decoder.Conceal(&out.audio);
  }
  EXPECT_FALSE(decoder.ConcealmentIsSilent(&out.audio));
  decoder.Conceal(&out.audio);
  EXPECT_TRUE(decoder.ConcealmentIsSilent(&out.audio));
  EXPECT_FALSE(decoder.ConcealmentIsSilent(nullptr));
}

TEST(OpusFamilyDecoderTest, FecDecodeWithoutLbrrAccountsOneFrame) {
  AudioEncoderConfig config;  // no FEC
  auto encoder = CreateAudioEncoder(config);
  auto pcm = codec_test::VoicedSignal(48000, 1, 960 * 3);
  auto packets = EncodeWithWrapper(encoder.get(), pcm, 48000, 1, nullptr);
  NBRAudioDecoderOpusImpl decoder(48000, 1);
  Output out(5760);
  EXPECT_EQ(decoder.Decode(packets[1].data(), packets[1].size(), &out.audio,
                           true, nullptr, 0),
            0);
  EXPECT_EQ(out.audio.length, 960);  // last_frame_samples after creation
  EXPECT_EQ(out.storage[0], 0x1234);
}

TEST(OpusFamilyDecoderTest, FecDecodeRecoversTheLostFrame) {
  AudioEncoderConfig config;
  config.enc_sample_rate = 16000;
  config.enc_bitrate = 24000;
  config.enc_use_fec = true;
  config.enc_loss_rate = 20;
  config.enc_internal_sr = 16000;
  auto encoder = CreateAudioEncoder(config);
  auto pcm = codec_test::VoicedSignal(16000, 1, 320 * 10);
  auto packets = EncodeWithWrapper(encoder.get(), pcm, 16000, 1, nullptr);
  ASSERT_EQ(packets.size(), 10u);
  NBRAudioDecoderOpusImpl decoder(16000, 1);
  Output first(5760);
  decoder.Decode(packets[0].data(), packets[0].size(), &first.audio, false,
                 nullptr, 0);
  ASSERT_TRUE(OpusPacketHasFec(kAudioCodecOpus, packets[2].data(),
                               static_cast<int>(packets[2].size())));
  Output out(5760);
  EXPECT_EQ(decoder.Decode(packets[2].data(), packets[2].size(), &out.audio,
                           true, nullptr, 0),
            320);
  EXPECT_EQ(out.audio.length, 320);
}

TEST(OpusFamilyDecoderTest, OutputNeverPassesCapacity) {
  AudioEncoderConfig config;
  auto encoder = CreateAudioEncoder(config);
  auto pcm = codec_test::VoicedSignal(48000, 1, 960 * 2);
  auto packets = EncodeWithWrapper(encoder.get(), pcm, 48000, 1, nullptr);
  for (bool tarsi : {false, true}) {
    AudioCodecFormat format;
    format.use_tarsi = tarsi;
    auto decoder = CreateAudioDecoder(format);
    // 100 samples of room in a larger array: nothing may land beyond them.
    std::vector<int16_t> storage(3000, 0x1234);
    DecodedAudio out;
    out.samples = storage.data();
    out.capacity = 100;
    decoder->Decode(packets[0].data(), packets[0].size(), &out, true, nullptr,
                    5);
    decoder->Conceal(&out);
    decoder->DecodeDtxFrame(&out);
    EXPECT_LE(out.length, 100);
    for (size_t i = 100; i < storage.size(); ++i) {
      ASSERT_EQ(storage[i], 0x1234) << i;
    }
  }
}

TEST(OpusDecoderWrapperTest, ComfortNoiseFollowsDecodedSpeech) {
  AudioEncoderConfig config;
  config.enc_use_dtx = true;
  auto encoder = CreateAudioEncoder(config);
  auto speech = codec_test::VoicedSignal(48000, 1, 960 * 10, 12000);
  auto packets = EncodeWithWrapper(encoder.get(), speech, 48000, 1, nullptr);
  const uint8_t dtx_packet[2] = {packets[0][0], 0};

  NBRAudioDecoderOpusImpl loud(48000, 1);
  loud.set_cng_mode(1);
  for (const auto& p : packets) {
    Output out(5760);
    loud.Decode(p.data(), p.size(), &out.audio, false, nullptr, 0);
  }
  EXPECT_GT(loud.noise_level(), 50);
  Output first(5760);
  loud.Decode(dtx_packet, 2, &first.audio, false, nullptr, 0);
  EXPECT_TRUE(loud.in_dtx());
  EXPECT_EQ(loud.dtx_packet_count(), 1);
  Output noise(5760, 0);
  EXPECT_EQ(loud.Decode(dtx_packet, 2, &noise.audio, false, nullptr, 0), 960);
  EXPECT_EQ(noise.audio.length, 960);
  int peak = 0;
  for (int i = 0; i < 960; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(noise.storage[i])));
  }
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 60);

  // Without speech before, the level is 0 and no noise is written.
  NBRAudioDecoderOpusImpl quiet(48000, 1);
  quiet.set_cng_mode(1);
  Output q1(5760);
  quiet.Decode(dtx_packet, 2, &q1.audio, false, nullptr, 0);
  Output q2(5760);
  EXPECT_EQ(quiet.DecodeDtxFrame(&q2.audio), 960);
  EXPECT_EQ(q2.audio.length, 960);
  EXPECT_EQ(q2.storage[0], 0x1234);
}

TEST(OpusFamilyDecoderTest, CngModeTwoFlagsDtxFramesWithoutWriting) {
  NBRAudioDecoderOpusImpl decoder(48000, 1);
  decoder.set_cng_mode(2);
  Output out(5760);
  EXPECT_EQ(decoder.DecodeDtxFrame(&out.audio), 960);
  EXPECT_EQ(out.audio.length, 960);
  EXPECT_EQ(out.storage[0], 0x1234);
  EXPECT_TRUE(decoder.in_dtx());
  decoder.Reset();
  EXPECT_FALSE(decoder.in_dtx());
  EXPECT_EQ(decoder.dtx_packet_count(), 0);
  EXPECT_EQ(decoder.cng_mode(), 2);
}

TEST(TarsiDecoderWrapperTest, MissingDescriptionSizesAccountOneFrame) {
  NBRAudioDecoderTarsiImpl decoder(16000, 1);
  const uint8_t payload[10] = {0x08, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    int layout;
    int sizes[3];
    bool pass_sizes;
  };
  const Case cases[] = {
      {0, {0, 0, 0}, true},
      {1, {10, 0, 0}, false},
      {3, {10, 0, 0}, true},
  };
  for (const Case& c : cases) {
    Output out(5760);
    EXPECT_EQ(decoder.Decode(payload, sizeof(payload), &out.audio, false,
                             c.pass_sizes ? c.sizes : nullptr, c.layout),
              0)
        << c.layout;
    EXPECT_EQ(out.audio.length, 320) << c.layout;
    EXPECT_EQ(out.storage[0], 0x1234);
  }
}

// Speech from espeak-ng with pauses between its sentences, at 48 kHz mono.
std::vector<int16_t> SpokenSentences() {
  std::vector<int16_t> pcm;
  if (!codec_test::ToolAvailable("espeak-ng") ||
      !codec_test::ToolAvailable("ffmpeg")) {
    return pcm;
  }
  const std::string wav = codec_test::TempPath("speech.wav");
  const std::string raw = codec_test::TempPath("speech.s16");
  const std::string cmd =
      "espeak-ng -g 40 -w '" + wav +
      "' 'The call starts now. We wait a moment. Then we talk again.' && "
      "ffmpeg -nostdin -loglevel error -y -i '" +
      wav + "' -af apad=pad_dur=1 -ar 48000 -ac 1 -f s16le '" + raw + "'";
  if (system(cmd.c_str()) != 0) {
    return pcm;
  }
  auto bytes = codec_test::ReadFile(raw);
  pcm.resize(bytes.size() / 2);
  memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  unlink(wav.c_str());
  unlink(raw.c_str());
  return pcm;
}

// The DTX rules on real speech with pauses: Opus sends only the first DTX
// packet between two ordinary packets; Tarsi sends DTX packets 1, 11, 22,
// ... of each run with an interval of 10.
TEST(OpusFamilyEncoderTest, DtxRulesOnSpeechWithPauses) {
  auto speech = SpokenSentences();
  ASSERT_FALSE(speech.empty())
      << "espeak-ng and ffmpeg are needed (Debian packages espeak-ng, ffmpeg)";
  for (bool tarsi : {false, true}) {
    AudioEncoderConfig config;
    config.enc_use_dtx = true;
    config.use_tarsi = tarsi;
    config.dtx_intervals = 10;
    auto encoder = CreateAudioEncoder(config);
    ASSERT_EQ(encoder->is_tarsi(), tarsi);
    std::vector<uint64_t> sizes;
    const size_t block = 480;
    for (size_t pos = 0; pos + block <= speech.size(); pos += block) {
      std::unique_ptr<NBRCpuMemory> out;
      EncodedAudioInfo info;
      ClearEncodedAudioInfo(&info);
      ASSERT_EQ(encoder->Encode(0, speech.data() + pos, block, &out, &info), 0);
      if ((pos / block) % 2 == 1) {
        sizes.push_back(info.size);
      }
    }
    bool in_dtx = false;
    int run = 0;  // DTX packets produced in the current run
    int sent_dtx = 0;
    int withheld = 0;
    for (uint64_t size : sizes) {
      if (size > 2) {
        in_dtx = false;
        run = 0;
        continue;
      }
      ++run;
      const bool sent = size > 0;
      if (tarsi) {
        // Sent: the first of a run and then every 11th after the 11th.
        const bool expected = run == 1 || (run >= 11 && (run - 11) % 11 == 0);
        EXPECT_EQ(sent, expected) << "run position " << run;
      } else {
        EXPECT_EQ(sent, !in_dtx) << "run position " << run;
      }
      in_dtx = true;
      sent_dtx += sent;
      withheld += !sent;
    }
    EXPECT_GT(sent_dtx, 0) << (tarsi ? "tarsi" : "opus");
    EXPECT_GT(withheld, 10) << (tarsi ? "tarsi" : "opus");
  }
}

}  // namespace nbr_audio_opus_test
}  // namespace nbr
