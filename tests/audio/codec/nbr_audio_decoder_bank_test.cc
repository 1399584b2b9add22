#include "audio/codec/nbr_audio_decoder_bank.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/codec/g711.h"
#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace nbr_audio_decoder_bank_test {

struct Output {
  explicit Output(int capacity = 5760) : storage(capacity, 0) {
    audio.capacity = capacity;
    audio.samples = storage.data();
  }
  std::vector<int16_t> storage;
  DecodedAudio audio;
};

// Opus packets of a voiced signal, 20 ms each.
std::vector<std::vector<uint8_t>> OpusPackets(int rate, int count) {
  AudioEncoderConfig config;
  config.enc_sample_rate = rate;
  auto encoder = CreateAudioEncoder(config);
  const int frame = rate / 50;
  auto pcm = codec_test::VoicedSignal(rate, 1, frame * count);
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<NBRCpuMemory> out;
    EncodedAudioInfo info;
    ClearEncodedAudioInfo(&info);
    encoder->Encode(0, pcm.data() + i * frame, frame, &out, &info);
    packets.emplace_back(out->data(), out->data() + info.size);
  }
  return packets;
}

AudioDecodePacket Packet(int type,
                         int rate,
                         int channels,
                         const std::vector<uint8_t>& bytes,
                         bool fec = false) {
  AudioDecodePacket p;
  p.codec_type = type;
  p.sample_rate = rate;
  p.channels = channels;
  p.payload = bytes.data();
  p.payload_size = bytes.size();
  p.fec = fec;
  return p;
}

TEST(AudioDecoderBankTest, FirstPacketCreatesItsDecoderAndDecodes) {
  NBRAudioDecoderBank bank;
  EXPECT_EQ(bank.size(), 28u);
  EXPECT_EQ(bank.CurrentDecoder(), nullptr);
  auto packets = OpusPackets(48000, 2);
  auto p = Packet(kAudioCodecOpus, 48000, 1, packets[0]);
  Output out;
  EXPECT_EQ(bank.Decode(&p, &out.audio, kAudioDecodeNormal, false), 0);
  EXPECT_EQ(bank.current_format().type, kAudioCodecOpus);
  ASSERT_NE(bank.CurrentDecoder(), nullptr);
  EXPECT_EQ(out.audio.length, 960);
  EXPECT_FALSE(out.audio.is_cng);
  EXPECT_EQ(bank.stats().normal_calls, 1);
  EXPECT_EQ(bank.stats().normal_samples, 960);
  EXPECT_EQ(bank.stats().last_decoded_samples, 960);
  EXPECT_FALSE(bank.stats().is_tarsi);
}

TEST(AudioDecoderBankTest, OpusRateOverrideUsesTheOverrideEntry) {
  NBRAudioDecoderBank bank;
  EXPECT_FALSE(bank.SetOpusDecodeRate(true, 32000));
  EXPECT_FALSE(bank.SetOpusDecodeRate(false, 48000));
  ASSERT_TRUE(bank.SetOpusDecodeRate(true, 48000));
  auto packets = OpusPackets(16000, 1);
  auto p = Packet(kAudioCodecOpus, 16000, 1, packets[0]);
  Output out;
  EXPECT_EQ(bank.Decode(&p, &out.audio, kAudioDecodeNormal, false), 0);
  EXPECT_EQ(bank.current_format().sample_rate, 48000);
  EXPECT_EQ(bank.CurrentDecoder()->sample_rate(), 48000);
  EXPECT_EQ(out.audio.length, 960);
  EXPECT_EQ(bank.last_packet_sample_rate(), 16000);
}

TEST(AudioDecoderBankTest, FormatSwitchDestroysTheOldDecoder) {
  NBRAudioDecoderBank bank;
  auto opus = OpusPackets(48000, 3);
  std::vector<uint8_t> alaw(160, 0xD5);
  Output out;
  auto p0 = Packet(kAudioCodecOpus, 48000, 1, opus[0]);
  bank.Decode(&p0, &out.audio, kAudioDecodeNormal, false);
  AudioCodecFormat opus_format = bank.current_format();
  ASSERT_NE(bank.FindEntry(opus_format)->decoder, nullptr);

  auto g = Packet(kAudioCodecPcma, 8000, 1, alaw);
  EXPECT_EQ(bank.Decode(&g, &out.audio, kAudioDecodeNormal, false), 0);
  EXPECT_EQ(out.audio.length, 160);
  EXPECT_EQ(bank.current_format().type, kAudioCodecPcma);
  EXPECT_EQ(bank.FindEntry(opus_format)->decoder, nullptr);

  auto p1 = Packet(kAudioCodecOpus, 48000, 1, opus[1]);
  EXPECT_EQ(bank.Decode(&p1, &out.audio, kAudioDecodeNormal, false), 0);
  ASSERT_NE(bank.FindEntry(opus_format)->decoder, nullptr);
  EXPECT_EQ(bank.CurrentDecoder()->dtx_packet_count(), 0);
  AudioCodecFormat alaw_format;
  alaw_format.type = kAudioCodecPcma;
  alaw_format.sample_rate = 8000;
  EXPECT_EQ(bank.FindEntry(alaw_format)->decoder, nullptr);
}

TEST(AudioDecoderBankTest, ConcealmentEpisodes) {
  struct Case {
    bool exclude_first;
    int episodes;
    int concealed;
  };
  for (const Case c : {Case{false, 1, 960}, Case{true, 0, 480}}) {
    NBRAudioDecoderBank bank;
    auto packets = OpusPackets(48000, 2);
    auto p = Packet(kAudioCodecOpus, 48000, 1, packets[0]);
    Output out;
    bank.Decode(&p, &out.audio, kAudioDecodeNormal, false);
    EXPECT_EQ(
        bank.Decode(nullptr, &out.audio, kAudioDecodeExpand, c.exclude_first),
        0);
    EXPECT_EQ(bank.stats().new_conceal_episode, !c.exclude_first);
    EXPECT_EQ(bank.Decode(nullptr, &out.audio, kAudioDecodeExpand, false), 0);
    EXPECT_FALSE(bank.stats().new_conceal_episode);
    EXPECT_EQ(bank.stats().conceal_episodes, c.episodes);
    EXPECT_EQ(bank.stats().conceal_calls, 2);
    EXPECT_EQ(bank.stats().consecutive_conceals, 2);
    EXPECT_EQ(bank.stats().concealed_samples, c.concealed);
    EXPECT_EQ(bank.stats().audible_conceal_samples, 480);
    bank.Decode(&p, &out.audio, kAudioDecodeNormal, false);
    EXPECT_EQ(bank.stats().consecutive_conceals, 0);
  }
}

TEST(AudioDecoderBankTest, NoPacketWithoutFormatGivesTenMsOfMono) {
  NBRAudioDecoderBank bank;
  Output out;
  EXPECT_EQ(bank.Decode(nullptr, &out.audio, kAudioDecodeExpand, false), 0);
  EXPECT_EQ(out.audio.length, 480);
  EXPECT_EQ(out.audio.sample_rate, 48000);
  EXPECT_EQ(out.audio.channels, 1);
  Output small(100);
  bank.Decode(nullptr, &small.audio, kAudioDecodeNormal, false);
  EXPECT_EQ(small.audio.length, 100);
}

TEST(AudioDecoderBankTest, ErrorsMapToTheirCodes) {
  NBRAudioDecoderBank bank;
  auto packets = OpusPackets(48000, 2);
  // Unknown format: nothing counted.
  auto unknown = Packet(kAudioCodecOpus, 32000, 1, packets[0]);
  Output out;
  EXPECT_EQ(bank.Decode(&unknown, &out.audio, kAudioDecodeNormal, false), -5);
  EXPECT_EQ(bank.stats().last_operation, kAudioDecodeNone);
  EXPECT_EQ(bank.stats().normal_calls, 0);
  auto g722 = Packet(12345, 16000, 1, packets[0]);
  EXPECT_EQ(bank.Decode(&g722, &out.audio, kAudioDecodeNormal, false), -5);

  // A broken packet (code 3 with 63 frames) and an FEC decode of a packet
  // without LBRR.
  const std::vector<uint8_t> broken = {0x0B, 0x3F, 0x00};
  auto b = Packet(kAudioCodecOpus, 48000, 1, broken);
  EXPECT_EQ(bank.Decode(&b, &out.audio, kAudioDecodeNormal, false), -9);
  auto f = Packet(kAudioCodecOpus, 48000, 1, packets[1], true);
  EXPECT_EQ(bank.Decode(&f, &out.audio, kAudioDecodeNormal, false), -10);
  EXPECT_EQ(bank.stats().fec_calls, 1);
  // An output filled to its capacity.
  const std::vector<uint8_t> pcm(1920, 1);
  auto p = Packet(kAudioCodecPcm, 48000, 1, pcm);
  Output exact(960);
  EXPECT_EQ(bank.Decode(&p, &exact.audio, kAudioDecodeNormal, false), -3);
  EXPECT_EQ(exact.audio.length, 960);
}

TEST(AudioDecoderBankTest, DtxRunSamplesSurviveTheNextNormalCall) {
  NBRAudioDecoderBank bank;
  bank.set_cng_mode(2);
  auto packets = OpusPackets(48000, 1);
  auto p = Packet(kAudioCodecOpus, 48000, 1, packets[0]);
  Output out;
  bank.Decode(&p, &out.audio, kAudioDecodeNormal, false);
  EXPECT_EQ(bank.Decode(nullptr, &out.audio, kAudioDecodeDtx, false), 0);
  EXPECT_TRUE(out.audio.is_cng || out.audio.length == 960);
  EXPECT_EQ(bank.Decode(nullptr, &out.audio, kAudioDecodeDtx, false), 0);
  EXPECT_EQ(bank.stats().dtx_run_samples, 1920);
  EXPECT_EQ(bank.stats().dtx_calls, 2);
  EXPECT_EQ(bank.stats().dtx_samples, 1920);
  EXPECT_TRUE(bank.stats().in_dtx);
  EXPECT_EQ(bank.stats().dtx_packets, 2);
  bank.Decode(nullptr, &out.audio, kAudioDecodeNormal, false);
  EXPECT_EQ(bank.stats().dtx_run_samples, 1920);
  bank.Decode(nullptr, &out.audio, kAudioDecodeNormal, false);
  EXPECT_EQ(bank.stats().dtx_run_samples, 0);
}

TEST(AudioDecoderBankTest, SettingsRebuildEntriesAndClearStatistics) {
  NBRAudioDecoderBank bank;
  auto packets = OpusPackets(48000, 1);
  auto p = Packet(kAudioCodecOpus, 48000, 1, packets[0]);
  Output out;
  bank.Decode(&p, &out.audio, kAudioDecodeNormal, false);
  bank.set_frame_duration_ms(20);
  EXPECT_EQ(bank.current_format().type, 0);
  EXPECT_EQ(bank.stats().normal_calls, 0);
  EXPECT_EQ(bank.size(), 28u);
  bank.Decode(&p, &out.audio, kAudioDecodeNormal, false);
  Output conceal;
  bank.Decode(nullptr, &conceal.audio, kAudioDecodeExpand, false);
  EXPECT_EQ(conceal.audio.length, 960);  // 20 ms concealment frames now

  AudioCodecFormat f = bank.current_format();
  EXPECT_EQ(bank.RemoveFormat(f), 0);
  EXPECT_EQ(bank.current_format().type, 0);
  EXPECT_EQ(bank.RemoveFormat(f), -5);
  EXPECT_EQ(bank.size(), 27u);
  bank.RemoveAll();
  EXPECT_TRUE(bank.empty());
}

TEST(AudioDecoderBankTest, TarsiPacketsAreCountedByRedundancy) {
  NBRAudioDecoderBank bank;
  bank.set_use_tarsi(true);
  auto packets = OpusPackets(48000, 3);
  Output out;
  for (int r : {1, 2, 0}) {
    auto p = Packet(kAudioCodecOpus, 48000, 1, packets[0]);
    p.redundancy = r;
    p.description_layout = 4;
    bank.Decode(&p, &out.audio, kAudioDecodeNormal, false);
  }
  EXPECT_TRUE(bank.stats().is_tarsi);
  EXPECT_EQ(bank.stats().tarsi_packets_1, 1);
  EXPECT_EQ(bank.stats().tarsi_packets_2, 1);
}

}  // namespace nbr_audio_decoder_bank_test
}  // namespace nbr
