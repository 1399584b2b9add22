#include "audio/codec/nbr_audio_encoder_controller.h"

#include <gtest/gtest.h>

namespace nbr {
namespace {

AudioEncoderConfig OpusVoice() {
  AudioEncoderConfig c;
  c.enc_codec_type = kAudioCodecOpus;
  c.mode = 0;
  c.enc_sample_rate = 48000;
  c.enc_channel_num = 1;
  c.frame_ms = 20;
  c.enc_bitrate = 32000;
  return c;
}

TEST(NBRAudioEncoderControllerTest,
     BitrateChangeKeepsEncoderRateChangeMakesNew) {
  NBRAudioEncoderController controller(OpusVoice());
  NBRAudioEncoder* first = controller.encoder();
  ASSERT_NE(first, nullptr);

  AudioEncoderConfig c = OpusVoice();
  c.enc_bitrate = 24000;
  ASSERT_EQ(controller.ApplyConfig(c), 0);
  EXPECT_EQ(controller.encoder(), first);
  EXPECT_EQ(first->config().enc_bitrate, 24000);
  EXPECT_EQ(controller.config().enc_bitrate, 24000);

  c.enc_sample_rate = 16000;
  ASSERT_EQ(controller.ApplyConfig(c), 0);
  EXPECT_NE(controller.encoder(), nullptr);
  EXPECT_EQ(controller.encoder()->sample_rate(), 16000);
  EXPECT_EQ(controller.config().enc_sample_rate, 16000);
}

TEST(NBRAudioEncoderControllerTest, InvalidConfigKeepsPreviousInForce) {
  NBRAudioEncoderController controller(OpusVoice());
  NBRAudioEncoder* first = controller.encoder();
  AudioEncoderConfig bad = OpusVoice();
  bad.enc_sample_rate = 12345;
  bad.enc_bitrate = 64000;
  EXPECT_EQ(controller.ApplyConfig(bad), 10001);
  EXPECT_EQ(controller.encoder(), first);
  EXPECT_EQ(controller.config().enc_sample_rate, 48000);
  EXPECT_EQ(controller.config().enc_bitrate, 32000);
}

TEST(NBRAudioEncoderControllerTest, MissingEncoderIsRetried) {
  AudioEncoderConfig none = OpusVoice();
  none.enc_codec_type = kAudioCodecReserved;  // valid, but no codec exists
  NBRAudioEncoderController controller(none);
  EXPECT_EQ(controller.encoder(), nullptr);
  EXPECT_EQ(controller.ApplyConfig(none), 10000);
  // The same configuration as the one stored still gets a new attempt.
  EXPECT_EQ(controller.ApplyConfig(OpusVoice()), 0);
  EXPECT_NE(controller.encoder(), nullptr);
}

TEST(NBRAudioEncoderControllerTest, ForcedLowComplexityIsAppliedAndStored) {
  AudioEncoderConfig c = OpusVoice();
  c.enc_complexy = 9;
  NBRAudioEncoderController controller(c);
  controller.set_force_low_complexity(true);
  ASSERT_EQ(controller.ApplyConfig(c), 0);
  EXPECT_EQ(controller.config().enc_complexy, 0);
  EXPECT_EQ(controller.encoder()->config().enc_complexy, 0);
}

// One Opus voice adaptation step: given bitrate, allocation, target and
// frame duration in, the derived fields out.
struct OpusRow {
  const char* name;
  int32_t bitrate;
  int32_t alloc;
  int32_t target;
  int32_t frame_ms;
  bool fec_at_full;
  int32_t want_bitrate;
  int32_t want_frame_ms;
  int32_t want_internal_sr;  // 48000: unchanged
  bool want_fec;
};

TEST(NBRAudioEncoderControllerTest, OpusVoiceAdaptationRows) {
  const OpusRow rows[] = {
      {"allocation limits", 32000, 24000, 57600, 20, true, 20800, 60, 48000,
       false},
      {"rises by 10000", 12000, 57600, 57600, 20, true, 22000, 60, 48000,
       false},
      {"rises at 60 ms", 22000, 57600, 57600, 60, true, 32000, 60, 48000,
       false},
      {"reaches full rate", 52000, 57600, 57600, 60, true, 54400, 60, 48000,
       true},
      {"full rate without fec", 52000, 57600, 57600, 60, false, 54400, 60,
       48000, false},
      {"16 kHz band", 32000, 20000, 57600, 20, true, 16800, 60, 16000, false},
      {"12 kHz band", 32000, 13200, 57600, 20, true, 10000, 60, 12000, false},
      {"small allocation", 32000, 9000, 57600, 20, true, 7400, 120, 8000,
       false},
      {"tiny allocation", 32000, 1000, 57600, 20, true, 6000, 120, 8000, false},
  };
  NBRAudioEncoderController controller(OpusVoice());
  for (const OpusRow& r : rows) {
    SCOPED_TRACE(r.name);
    AudioEncoderConfig c = OpusVoice();
    c.enc_bitrate = r.bitrate;
    c.alloc_bitrate_bps = r.alloc;
    c.target_bitrate_bps = r.target;
    c.frame_ms = r.frame_ms;
    c.fec_at_full_rate = r.fec_at_full;
    c.enc_use_fec = !r.want_fec;
    ASSERT_EQ(controller.AdaptToBitrate(&c), 0);
    EXPECT_EQ(c.enc_bitrate, r.want_bitrate);
    EXPECT_EQ(c.frame_ms, r.want_frame_ms);
    EXPECT_EQ(c.enc_internal_sr, r.want_internal_sr);
    EXPECT_EQ(c.enc_use_fec, r.want_fec);
  }
}

TEST(NBRAudioEncoderControllerTest, OpusClimbsToFullRateThenHolds) {
  NBRAudioEncoderController controller(OpusVoice());
  AudioEncoderConfig c = OpusVoice();
  c.enc_bitrate = 12000;
  c.alloc_bitrate_bps = 57600;
  c.target_bitrate_bps = 57600;
  c.fec_at_full_rate = true;
  const int32_t steps[] = {22000, 32000, 42000, 52000, 54400, 54400};
  for (int32_t want : steps) {
    ASSERT_EQ(controller.AdaptToBitrate(&c), 0);
    EXPECT_EQ(c.enc_bitrate, want);
    EXPECT_EQ(c.frame_ms, 60);
  }
  EXPECT_TRUE(c.enc_use_fec);
}

TEST(NBRAudioEncoderControllerTest, TarsiVoiceTable) {
  struct Row {
    int32_t b;
    int32_t bitrate;
    int32_t mdc;
    int32_t internal_sr;
    bool fec;
    int32_t frame_ms;
  };
  const Row rows[] = {
      {80000, 70400, 1, 24000, true, 20},  {73600, 64000, 1, 24000, true, 20},
      {60000, 50400, 1, 24000, false, 20}, {55000, 47999, 1, 16000, false, 60},
      {40000, 36800, 1, 16000, false, 60}, {20000, 16800, 0, 16000, false, 60},
      {15000, 11800, 0, 12000, false, 60}, {12000, 9999, 0, 8000, false, 120},
      {9000, 7400, 0, 8000, false, 120},   {1000, 6000, 0, 8000, false, 120},
  };
  AudioEncoderConfig tarsi = OpusVoice();
  tarsi.use_tarsi = true;
  NBRAudioEncoderController controller(tarsi);
  ASSERT_NE(controller.encoder(), nullptr);
  ASSERT_TRUE(controller.encoder()->is_tarsi());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.b);
    AudioEncoderConfig c = tarsi;
    c.alloc_bitrate_bps = r.b;
    c.target_bitrate_bps = 90000;
    c.enc_loss_rate = 10;
    ASSERT_EQ(controller.AdaptToBitrate(&c), 0);
    EXPECT_EQ(c.enc_bitrate, r.bitrate);
    EXPECT_EQ(c.enc_mdc_feature, r.mdc);
    EXPECT_EQ(c.enc_internal_sr, r.internal_sr);
    EXPECT_EQ(c.enc_use_fec, r.fec);
    EXPECT_EQ(c.frame_ms, r.frame_ms);
    EXPECT_EQ(c.enc_loss_rate, 0);
    EXPECT_EQ(c.enc_fec_offset, 2);
  }
  // Preferring Opus takes the Opus rule instead of the table.
  AudioEncoderConfig c = tarsi;
  c.prefer_opus = true;
  c.alloc_bitrate_bps = 60000;
  c.target_bitrate_bps = 90000;
  ASSERT_EQ(controller.AdaptToBitrate(&c), 0);
  EXPECT_EQ(c.enc_bitrate, 42000);  // 32000 + at most 10000
}

TEST(NBRAudioEncoderControllerTest, MusicAndRefusals) {
  NBRAudioEncoderController controller(OpusVoice());
  AudioEncoderConfig music = OpusVoice();
  music.mode = 1;
  music.target_bitrate_bps = 40000;
  music.alloc_bitrate_bps = 40000;
  ASSERT_EQ(controller.AdaptToBitrate(&music), 0);
  EXPECT_EQ(music.enc_bitrate, 48000);
  EXPECT_EQ(music.frame_ms, 60);

  AudioEncoderConfig stereo_music = OpusVoice();
  stereo_music.mode = 1;
  stereo_music.enc_channel_num = 2;
  stereo_music.target_bitrate_bps = 128000;
  stereo_music.alloc_bitrate_bps = 100000;
  ASSERT_EQ(controller.AdaptToBitrate(&stereo_music), 0);
  EXPECT_EQ(stereo_music.enc_bitrate, 100000 - 9600);
  EXPECT_EQ(stereo_music.frame_ms, 20);

  AudioEncoderConfig stereo_voice = OpusVoice();
  stereo_voice.enc_channel_num = 2;
  EXPECT_EQ(controller.AdaptToBitrate(&stereo_voice), 10001);
  AudioEncoderConfig aac = OpusVoice();
  aac.enc_codec_type = kAudioCodecAac;
  EXPECT_EQ(controller.AdaptToBitrate(&aac), 10001);
  EXPECT_EQ(controller.AdaptToBitrate(nullptr), 10001);
}

}  // namespace
}  // namespace nbr
