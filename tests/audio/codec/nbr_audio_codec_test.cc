#include "audio/codec/nbr_audio_codec.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <functional>
#include <vector>

#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace nbr_audio_codec_test {

AudioCodecFormat Format(int type, int rate, int ch, bool tarsi = false) {
  AudioCodecFormat f;
  f.type = type;
  f.sample_rate = rate;
  f.channels = ch;
  f.use_tarsi = tarsi;
  return f;
}

TEST(AudioCodecFormatTest, SameFormatRules) {
  struct Case {
    AudioCodecFormat a;
    AudioCodecFormat b;
    bool same;
  };
  AudioCodecFormat pcm_other_bitrate = Format(kAudioCodecPcm, 16000, 1);
  pcm_other_bitrate.bitrate = 64000;
  pcm_other_bitrate.aac_object_type = 5;
  pcm_other_bitrate.params["k"] = "v";
  AudioCodecFormat pcm_tarsi = Format(kAudioCodecPcm, 16000, 1, true);
  const Case cases[] = {
      {Format(kAudioCodecOpus, 48000, 1), Format(kAudioCodecOpus, 48000, 1),
       true},
      {Format(kAudioCodecOpus, 48000, 1),
       Format(kAudioCodecOpus, 48000, 1, true), false},
      {Format(kAudioCodecOpus, 48000, 1), Format(kAudioCodecOpus, 48000, 2),
       false},
      {Format(kAudioCodecOpus, 48000, 1), Format(kAudioCodecOpus, 16000, 1),
       false},
      {Format(kAudioCodecPcm, 16000, 1), pcm_other_bitrate, true},
      // use_tarsi counts only for the Opus family.
      {Format(kAudioCodecPcm, 16000, 1), pcm_tarsi, true},
      {Format(kAudioCodecPcma, 8000, 1), Format(kAudioCodecPcmu, 8000, 1),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSameAudioFormat(c.a, c.b), c.same)
        << c.a.type << "/" << c.a.sample_rate << " vs " << c.b.type << "/"
        << c.b.sample_rate;
  }
}

TEST(AudioEncoderConfigTest, Validity) {
  struct Case {
    const char* name;
    std::function<void(AudioEncoderConfig*)> change;
    bool valid;
  };
  const Case cases[] = {
      {"default", [](AudioEncoderConfig*) {}, true},
      {"type 10005", [](AudioEncoderConfig* c) { c->enc_codec_type = 10005; },
       true},
      {"type 10006", [](AudioEncoderConfig* c) { c->enc_codec_type = 10006; },
       false},
      {"type 9999", [](AudioEncoderConfig* c) { c->enc_codec_type = 9999; },
       false},
      {"mode 2", [](AudioEncoderConfig* c) { c->mode = 2; }, false},
      {"aac transport 5",
       [](AudioEncoderConfig* c) {
         c->enc_codec_type = kAudioCodecAac;
         c->aac_transport = 5;
       },
       false},
      {"opus transport 5", [](AudioEncoderConfig* c) { c->aac_transport = 5; },
       true},
      {"rate 44100", [](AudioEncoderConfig* c) { c->enc_sample_rate = 44100; },
       true},
      {"rate 24000", [](AudioEncoderConfig* c) { c->enc_sample_rate = 24000; },
       false},
      {"dtx interval 9", [](AudioEncoderConfig* c) { c->dtx_intervals = 9; },
       false},
      {"dtx interval 1000",
       [](AudioEncoderConfig* c) { c->dtx_intervals = 1000; }, true},
      {"3 channels", [](AudioEncoderConfig* c) { c->enc_channel_num = 3; },
       false},
      {"opus 10 ms", [](AudioEncoderConfig* c) { c->frame_ms = 10; }, false},
      {"opus 40 ms", [](AudioEncoderConfig* c) { c->frame_ms = 40; }, true},
      {"pcm 10 ms",
       [](AudioEncoderConfig* c) {
         c->enc_codec_type = kAudioCodecPcm;
         c->frame_ms = 10;
       },
       true},
      {"pcm 15 ms",
       [](AudioEncoderConfig* c) {
         c->enc_codec_type = kAudioCodecPcm;
         c->frame_ms = 15;
       },
       false},
      {"bitrate 5999", [](AudioEncoderConfig* c) { c->enc_bitrate = 5999; },
       false},
      {"bitrate 510001", [](AudioEncoderConfig* c) { c->enc_bitrate = 510001; },
       false},
      {"complexity 11", [](AudioEncoderConfig* c) { c->enc_complexy = 11; },
       false},
      {"loss 101", [](AudioEncoderConfig* c) { c->enc_loss_rate = 101; },
       false},
      {"reserved percent -1",
       [](AudioEncoderConfig* c) { c->reserved_percent = -1; }, false},
      {"reserved switch 2",
       [](AudioEncoderConfig* c) { c->reserved_switch = 2; }, false},
      {"mdc 3", [](AudioEncoderConfig* c) { c->enc_mdc_feature = 3; }, false},
      {"fec offset 0", [](AudioEncoderConfig* c) { c->enc_fec_offset = 0; },
       false},
      {"fec offset 17", [](AudioEncoderConfig* c) { c->enc_fec_offset = 17; },
       false},
      {"io mode 2", [](AudioEncoderConfig* c) { c->enc_opus_io_mode = 2; },
       false},
  };
  for (const Case& c : cases) {
    AudioEncoderConfig config;
    c.change(&config);
    EXPECT_EQ(IsValidEncoderConfig(config), c.valid) << c.name;
  }
}

TEST(AudioCodecFactoryTest, EncoderSelection) {
  struct Case {
    int type;
    bool use_tarsi;
    bool prefer_opus;
    int io_mode;
    bool created;
    bool tarsi;
  };
  const Case cases[] = {
      {kAudioCodecOpus, false, false, 0, true, false},
      {kAudioCodecOpus, true, false, 0, true, true},
      {kAudioCodecOpus, true, true, 0, true, false},
      {kAudioCodecOpus, true, true, 1, true, true},
      {kAudioCodecOpus, false, true, 1, true, false},
      {kAudioCodecPcm, true, false, 0, true, false},
      {kAudioCodecPcma, false, false, 0, true, false},
      {kAudioCodecReserved, false, false, 0, false, false},
      {12345, false, false, 0, false, false},
  };
  for (const Case& c : cases) {
    AudioEncoderConfig config;
    config.enc_codec_type = c.type;
    config.use_tarsi = c.use_tarsi;
    config.prefer_opus = c.prefer_opus;
    config.enc_opus_io_mode = c.io_mode;
    if (c.type == kAudioCodecPcma) {
      config.enc_sample_rate = 8000;
    }
    auto encoder = CreateAudioEncoder(config);
    ASSERT_EQ(encoder != nullptr, c.created) << c.type;
    if (encoder) {
      EXPECT_EQ(encoder->is_tarsi(), c.tarsi)
          << c.type << " tarsi " << c.use_tarsi << " prefer " << c.prefer_opus
          << " io " << c.io_mode;
    }
  }
  // 10005 passes the configuration check and still has no encoder.
  AudioEncoderConfig reserved;
  reserved.enc_codec_type = kAudioCodecReserved;
  EXPECT_TRUE(IsValidEncoderConfig(reserved));
}

TEST(AudioCodecFactoryTest, DecoderSelection) {
  struct Case {
    AudioCodecFormat format;
    bool created;
    bool tarsi;
    int rate;
    int channels;
  };
  const Case cases[] = {
      {Format(kAudioCodecOpus, 48000, 1), true, false, 48000, 1},
      {Format(kAudioCodecOpus, 48000, 2, true), true, true, 48000, 2},
      // Unsupported rates and channel counts fall back to 48000 Hz mono.
      {Format(kAudioCodecOpus, 44100, 1), true, false, 48000, 1},
      {Format(kAudioCodecOpus, 16000, 3), true, false, 16000, 1},
      {Format(kAudioCodecPcma, 8000, 2), true, false, 8000, 2},
      {Format(kAudioCodecPcmu, 16000, 1), false, false, 0, 0},
      {Format(kAudioCodecPcma, 8000, 3), false, false, 0, 0},
      {Format(kAudioCodecPcm, 32000, 2), true, false, 32000, 2},
      {Format(kAudioCodecReserved, 48000, 1), false, false, 0, 0},
  };
  for (const Case& c : cases) {
    auto decoder = CreateAudioDecoder(c.format);
    ASSERT_EQ(decoder != nullptr, c.created)
        << c.format.type << "/" << c.format.sample_rate;
    if (decoder) {
      EXPECT_EQ(decoder->is_tarsi(), c.tarsi);
      EXPECT_EQ(decoder->sample_rate(), c.rate);
      EXPECT_EQ(decoder->channels(), c.channels);
    }
  }
}

TEST(AudioCodecFormatListsTest, DecoderFormats) {
  const auto list = SupportedDecoderFormats();
  ASSERT_EQ(list.size(), 28u);
  EXPECT_EQ(list[0].type, kAudioCodecOpus);
  EXPECT_FALSE(list[0].use_tarsi);
  EXPECT_EQ(list[6].type, kAudioCodecPcma);
  EXPECT_EQ(list[7].type, kAudioCodecPcmu);
  EXPECT_TRUE(list[8].use_tarsi);
  EXPECT_EQ(list[13].sample_rate, 8000);
  EXPECT_EQ(list[13].channels, 2);
  EXPECT_EQ(list[14].type, kAudioCodecAac);
  EXPECT_EQ(list[14].sample_rate, 44100);
  EXPECT_EQ(list[18].type, kAudioCodecPcm);
  EXPECT_EQ(list[18].channels, 2);
  EXPECT_EQ(list[27].sample_rate, 44100);
  EXPECT_EQ(list[27].channels, 2);
  for (const auto& f : list) {
    EXPECT_EQ(f.bitrate, 0);
    EXPECT_EQ(f.aac_object_type, kAacObjectLc);
    EXPECT_TRUE(f.params.empty());
  }
  // No two entries are the same format, so every lookup is unambiguous.
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      EXPECT_FALSE(IsSameAudioFormat(list[i], list[j])) << i << " " << j;
    }
  }
}

TEST(AudioCodecFormatListsTest, EncoderFormats) {
  const auto full = SupportedEncoderFormats();
  ASSERT_EQ(full.size(), 22u);
  EXPECT_EQ(full[2].sample_rate, 48000);
  EXPECT_EQ(full[2].bitrate, 32000);
  EXPECT_EQ(full[11].type, kAudioCodecAac);
  EXPECT_EQ(full[11].bitrate, 128000);
  EXPECT_EQ(full[12].type, kAudioCodecPcm);
  const auto shortlist = SupportedEncoderFormatsShort();
  ASSERT_EQ(shortlist.size(), 10u);
  const int object_types[] = {2, 2, 5, 5, 29, 29};
  for (int i = 0; i < 6; ++i) {
    const auto& f = shortlist[4 + i];
    EXPECT_EQ(f.type, kAudioCodecAac);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.aac_format_code, 4);
    EXPECT_EQ(f.aac_object_type, object_types[i]);
    EXPECT_EQ(f.sample_rate, i % 2 == 0 ? 44100 : 48000);
  }
}

// Packets made by libopus itself, with and without in-band FEC.
std::vector<std::vector<uint8_t>> LibopusPackets(int rate,
                                                 int channels,
                                                 bool fec,
                                                 int frame_ms,
                                                 int count) {
  int error = 0;
  OpusEncoder* enc =
      opus_encoder_create(rate, channels, OPUS_APPLICATION_VOIP, &error);
  EXPECT_EQ(error, OPUS_OK);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(channels * 24000));
  opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(fec ? 1 : 0));
  opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(20));
  const int frame = rate * frame_ms / 1000;
  auto pcm = codec_test::VoicedSignal(rate, channels, frame * count);
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> p(1500);
    const int n = opus_encode(enc, pcm.data() + i * frame * channels, frame,
                              p.data(), static_cast<opus_int32>(p.size()));
    EXPECT_GT(n, 0);
    p.resize(n > 0 ? n : 0);
    packets.push_back(p);
  }
  opus_encoder_destroy(enc);
  return packets;
}

TEST(OpusPacketHasFecTest, DetectsLibopusInBandFec) {
  struct Case {
    int channels;
    int frame_ms;
  };
  for (const Case c : {Case{1, 20}, Case{2, 20}, Case{1, 40}, Case{1, 60}}) {
    auto with = LibopusPackets(16000, c.channels, true, c.frame_ms, 25);
    auto without = LibopusPackets(16000, c.channels, false, c.frame_ms, 25);
    int with_count = 0;
    for (const auto& p : with) {
      with_count += OpusPacketHasFec(kAudioCodecOpus, p.data(),
                                     static_cast<int>(p.size()));
    }
    int without_count = 0;
    for (const auto& p : without) {
      without_count += OpusPacketHasFec(kAudioCodecOpus, p.data(),
                                        static_cast<int>(p.size()));
    }
    EXPECT_GT(with_count, 15) << c.channels << " ch " << c.frame_ms << " ms";
    EXPECT_EQ(without_count, 0) << c.channels << " ch " << c.frame_ms << " ms";
    // Only the Opus type counts.
    EXPECT_FALSE(OpusPacketHasFec(kAudioCodecPcm, with[5].data(),
                                  static_cast<int>(with[5].size())));
  }
}

TEST(OpusPacketHasFecTest, RejectsCeltAndBrokenInput) {
  // A CELT-only TOC (top bit set) is never FEC, whatever follows.
  const uint8_t celt[] = {0x80 | (31 << 3), 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(OpusPacketHasFec(kAudioCodecOpus, celt, sizeof(celt)));
  const uint8_t silk_lbrr[] = {0x08, 0xFF,
                               0xFF};  // SILK NB 20 ms, LBRR bit set
  EXPECT_TRUE(OpusPacketHasFec(kAudioCodecOpus, silk_lbrr, sizeof(silk_lbrr)));
  EXPECT_FALSE(OpusPacketHasFec(kAudioCodecOpus, silk_lbrr, 0));
  EXPECT_FALSE(OpusPacketHasFec(kAudioCodecOpus, nullptr, 3));
  // A first frame of one byte carries nothing.
  const uint8_t tiny[] = {0x08, 0xFF};
  EXPECT_FALSE(OpusPacketHasFec(kAudioCodecOpus, tiny, sizeof(tiny)));
  // Code 3 packet whose frame count overruns the payload: parse fails.
  const uint8_t broken[] = {0x0B, 0x3F};
  EXPECT_FALSE(OpusPacketHasFec(kAudioCodecOpus, broken, sizeof(broken)));
}

TEST(DecodedAudioTest, AdvanceIsBoundedByCapacity) {
  DecodedAudio out;
  out.capacity = 10;
  out.Advance(4);
  EXPECT_EQ(out.length, 4);
  out.Advance(100);
  EXPECT_EQ(out.length, 10);
  out.Advance(-3);
  EXPECT_EQ(out.length, 10);
  EXPECT_EQ(out.room(), 0);
}

TEST(EncoderNoMemoryThrottleTest, LogsFirstSixteenThenSparser) {
  std::vector<int> logged;
  for (int c = 0; c < 200; ++c) {
    if (ShouldLogEncoderNoMemory(c)) {
      logged.push_back(c);
    }
  }
  std::vector<int> expected;
  for (int c = 0; c < 16; ++c) {
    expected.push_back(c);
  }
  for (int c : {16, 32, 64, 96, 128, 160, 192}) {
    expected.push_back(c);
  }
  EXPECT_EQ(logged, expected);
}

}  // namespace nbr_audio_codec_test
}  // namespace nbr
