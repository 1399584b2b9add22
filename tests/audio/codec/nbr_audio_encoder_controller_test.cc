#include "audio/codec/nbr_audio_encoder_controller.h"

#include <gtest/gtest.h>
#include <math.h>
#include <opus/opus.h>

#include <memory>
#include <vector>

#include "audio/va_audio_aux_manager.h"
#include "media_engine/framework/nbr_buffer.h"
#include "tests/audio/codec/codec_test_signals.h"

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

// A raw-audio buffer carrying `pcm` (interleaved) as an audio frame.
std::unique_ptr<NBRBuffer> RawAudio(const std::vector<int16_t>& pcm,
                                    int32_t rate,
                                    size_t channels,
                                    int32_t vad = NBRAudioFrame::kVadActive) {
  auto memory = std::make_shared<NBRAudioFrameMemory>();
  NBRAudioFrame* frame = memory->frame();
  EXPECT_TRUE(frame->UpdateData(pcm.data(), pcm.size() * sizeof(int16_t),
                                NBRAudioFrame::kInt16, rate, channels));
  frame->set_vad_activity(vad);
  std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(kRawAudio);
  buffer->append_shared_memory(memory);
  return buffer;
}

const NBRAudioFrame& FrameIn(const NBRBuffer& buffer) {
  return *NBRAudioFrameMemory::FrameOf(buffer.memory(0));
}

// Share of the signal's energy at `hz` (1.0 for a pure tone of that
// frequency when the block holds whole periods).
double ToneShare(const int16_t* x, size_t n, double hz, int rate) {
  const double w = 2 * M_PI * hz / rate;
  double re = 0, im = 0, energy = 0;
  for (size_t i = 0; i < n; ++i) {
    re += x[i] * cos(w * i);
    im -= x[i] * sin(w * i);
    energy += static_cast<double>(x[i]) * x[i];
  }
  return energy > 0 ? 2 * (re * re + im * im) / (n * energy) : 0.0;
}

TEST(NBRAudioEncoderControllerEncodeTest,
     ConvertsEncodesAndLabelsPacketsThatLibopusDecodes) {
  AudioEncoderConfig c = OpusVoice();
  c.alloc_bitrate_bps = 40000;
  c.enc_use_dtx = true;
  NBRAudioEncoderController controller(c);
  controller.set_route_tag(77);
  // 44.1 kHz stereo 1 kHz tone, both channels alike, in 10 ms frames.
  const std::vector<int16_t> mono =
      codec_test::Tone(44100, 1000.0, 441 * 100, 10000.0);
  OpusDecoder* dec = opus_decoder_create(48000, 1, nullptr);
  ASSERT_NE(dec, nullptr);
  std::vector<int16_t> decoded;
  std::vector<uint32_t> stamps;
  for (int f = 0; f < 100; ++f) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < 441; ++i) {
      pcm.push_back(mono[f * 441 + i]);
      pcm.push_back(mono[f * 441 + i]);
    }
    std::unique_ptr<NBRBuffer> in = RawAudio(pcm, 44100, 2);
    std::unique_ptr<NBRBuffer> out;
    ASSERT_EQ(controller.EncodeFrame(in.get(), &out), 0);
    // The frame itself now has the encoder's format and its timestamp.
    EXPECT_EQ(FrameIn(*in).sample_rate_hz(), 48000);
    EXPECT_EQ(FrameIn(*in).num_channels(), 1u);
    EXPECT_EQ(FrameIn(*in).samples_per_channel(), 480u);
    EXPECT_EQ(FrameIn(*in).timestamp(), static_cast<uint32_t>(480 * f));
    if (f % 2 == 0) {
      EXPECT_EQ(out, nullptr) << "20 ms frames need two inputs";
      continue;
    }
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->kind(), kEncodedAudio);
    const NBREncodedAudioInfo* info = out->encoded_audio_info();
    EXPECT_EQ(info->codec_id, kAudioCodecOpus);
    EXPECT_EQ(info->sample_rate, 48000);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->route_tag, 77);
    EXPECT_EQ(info->voice_flag, 1);
    EXPECT_LT(controller.packet_audio_level(), 20);
    EXPECT_EQ(info->audio_level, controller.packet_audio_level());
    EXPECT_EQ(info->redundancy, 1);
    EXPECT_EQ(info->parameters.at("bitrate_bps"), "32000");
    EXPECT_EQ(info->parameters.at("frame_size_ms"), "20");
    EXPECT_EQ(info->parameters.at("alloc_bitrate_bps"), "40000");
    stamps.push_back(info->rtp_timestamp);
    ASSERT_EQ(out->memories().size(), 1u);
    const NBRCpuMemory* block = out->memory(0)->as_cpu_memory();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<size_t>(info->payload_size), block->size());
    int16_t pcm_out[960];
    ASSERT_EQ(
        opus_decode(dec, block->data(), static_cast<opus_int32>(block->size()),
                    pcm_out, 960, 0),
        960);
    decoded.insert(decoded.end(), pcm_out, pcm_out + 960);
  }
  opus_decoder_destroy(dec);
  ASSERT_EQ(stamps.size(), 50u);
  for (size_t i = 1; i < stamps.size(); ++i)
    EXPECT_EQ(stamps[i] - stamps[i - 1], 960u);
  // After the codec has settled, the decoded audio is the 1 kHz tone.
  ASSERT_GE(decoded.size(), 48000u);
  EXPECT_GT(ToneShare(decoded.data() + 9600, 38400, 1000.0, 48000), 0.9);
  const EncoderStats& s = controller.stats();
  EXPECT_EQ(s.input_sample_rate, 44100);
  EXPECT_EQ(s.input_channels, 2);
  EXPECT_EQ(s.encoder_sample_rate, 48000);
  EXPECT_EQ(s.encoder_channels, 1);
  EXPECT_EQ(s.codec_type, kAudioCodecOpus);
  EXPECT_FALSE(s.is_tarsi);
  EXPECT_EQ(s.bitrate, 32000);
  EXPECT_EQ(s.frame_ms, 20);
  EXPECT_GT(s.total_duration, 0.99);
  EXPECT_GT(s.peak_level, 9000);
}

TEST(NBRAudioEncoderControllerEncodeTest, MutedFramesGiveSilentPackets) {
  NBRAudioEncoderController controller(OpusVoice());
  controller.set_muted(true);
  const std::vector<int16_t> tone =
      codec_test::Tone(48000, 440.0, 480, 12000.0);
  int packets = 0;
  for (int f = 0; f < 10; ++f) {
    std::unique_ptr<NBRBuffer> in = RawAudio(tone, 48000, 1);
    std::unique_ptr<NBRBuffer> out;
    ASSERT_EQ(controller.EncodeFrame(in.get(), &out), 0);
    for (size_t i = 0; i < 480; ++i)
      ASSERT_EQ(FrameIn(*in).data()[i], 0) << "muted frame must be silenced";
    if (!out)
      continue;
    ++packets;
    EXPECT_EQ(out->encoded_audio_info()->voice_flag, 0);
    EXPECT_EQ(out->encoded_audio_info()->audio_level, 127);
  }
  EXPECT_EQ(packets, 5);
}

TEST(NBRAudioEncoderControllerEncodeTest, PassiveVadClearsVoiceFlag) {
  NBRAudioEncoderController controller(OpusVoice());
  const std::vector<int16_t> tone =
      codec_test::Tone(48000, 440.0, 480, 12000.0);
  std::unique_ptr<NBRBuffer> out;
  for (int f = 0; f < 2; ++f) {
    std::unique_ptr<NBRBuffer> in =
        RawAudio(tone, 48000, 1, NBRAudioFrame::kVadPassive);
    ASSERT_EQ(controller.EncodeFrame(in.get(), &out), 0);
  }
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->encoded_audio_info()->voice_flag, 0);
  EXPECT_LT(controller.packet_audio_level(), 127);
}

TEST(NBRAudioEncoderControllerEncodeTest, GainIsAppliedInPlace) {
  NBRAudioEncoderController controller(OpusVoice());
  controller.set_gain(0.5);
  const std::vector<int16_t> pcm(480, 1000);
  std::unique_ptr<NBRBuffer> in = RawAudio(pcm, 48000, 1);
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(controller.EncodeFrame(in.get(), &out), 0);
  EXPECT_EQ(FrameIn(*in).data()[0], 500);
  EXPECT_EQ(FrameIn(*in).data()[479], 500);
}

TEST(NBRAudioEncoderControllerEncodeTest,
     RateChangeRecreatesEncoderButKeepsTimestampRunning) {
  NBRAudioEncoderController controller(OpusVoice());
  const std::vector<int16_t> pcm48 = codec_test::VoicedSignal(48000, 1, 480);
  std::unique_ptr<NBRBuffer> out;
  for (int f = 0; f < 3; ++f) {
    std::unique_ptr<NBRBuffer> in = RawAudio(pcm48, 48000, 1);
    ASSERT_EQ(controller.EncodeFrame(in.get(), &out), 0);
  }
  AudioEncoderConfig c = OpusVoice();
  c.enc_sample_rate = 16000;
  ASSERT_EQ(controller.ApplyConfig(c), 0);
  // The RTP clock stays at 48 kHz: 160 samples at 16 kHz advance by 480.
  std::unique_ptr<NBRBuffer> in = RawAudio(pcm48, 48000, 1);
  ASSERT_EQ(controller.EncodeFrame(in.get(), &out), 0);
  EXPECT_EQ(FrameIn(*in).sample_rate_hz(), 16000);
  EXPECT_EQ(FrameIn(*in).samples_per_channel(), 160u);
  EXPECT_EQ(FrameIn(*in).timestamp(), 3u * 480u);
  in = RawAudio(pcm48, 48000, 1);
  ASSERT_EQ(controller.EncodeFrame(in.get(), &out), 0);
  EXPECT_EQ(FrameIn(*in).timestamp(), 4u * 480u);
}

TEST(NBRAudioEncoderControllerEncodeTest, RefusesBadInputAndLeavesOutAlone) {
  NBRAudioEncoderController controller(OpusVoice());
  const std::vector<int16_t> pcm(480, 100);
  const std::vector<int16_t> pcm3(480 * 3, 100);
  struct Case {
    const char* name;
    std::unique_ptr<NBRBuffer> buffer;
  };
  std::vector<Case> cases;
  cases.push_back({"null", nullptr});
  {
    std::unique_ptr<NBRBuffer> b = RawAudio(pcm, 48000, 1);
    b->set_kind(kEncodedAudio);
    cases.push_back({"wrong kind", std::move(b)});
  }
  cases.push_back({"no memory", NBRBuffer::Create(kRawAudio)});
  {
    std::unique_ptr<NBRBuffer> b = NBRBuffer::Create(kRawAudio);
    b->append_memory(std::make_unique<NBRCpuMemory>(960));
    cases.push_back({"not an audio frame", std::move(b)});
  }
  {
    std::unique_ptr<NBRBuffer> b = NBRBuffer::Create(kRawAudio);
    b->append_shared_memory(std::make_shared<NBRAudioFrameMemory>());
    cases.push_back({"empty frame", std::move(b)});
  }
  cases.push_back({"three channels", RawAudio(pcm3, 48000, 3)});
  {
    std::unique_ptr<NBRBuffer> b = RawAudio(pcm, 48000, 1);
    NBRAudioFrameMemory::FrameOf(b->memory(0))->set_samples_per_channel(0);
    cases.push_back({"no samples", std::move(b)});
  }
  {
    std::unique_ptr<NBRBuffer> b = RawAudio(pcm, 48000, 1);
    NBRAudioFrameMemory::FrameOf(b->memory(0))->set_samples_per_channel(4800);
    cases.push_back({"more samples than stored", std::move(b)});
  }
  for (Case& c : cases) {
    std::unique_ptr<NBRBuffer> out = NBRBuffer::Create(kEncodedAudio);
    NBRBuffer* before = out.get();
    EXPECT_EQ(controller.EncodeFrame(c.buffer.get(), &out), 10001) << c.name;
    EXPECT_EQ(out.get(), before) << c.name;
  }
  EXPECT_EQ(controller.stats().input_sample_rate, 0);

  AudioEncoderConfig none = OpusVoice();
  none.enc_codec_type = kAudioCodecReserved;
  NBRAudioEncoderController without(none);
  std::unique_ptr<NBRBuffer> in = RawAudio(pcm, 48000, 1);
  std::unique_ptr<NBRBuffer> out;
  EXPECT_EQ(without.EncodeFrame(in.get(), &out), 10000);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace nbr
