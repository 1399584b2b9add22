#include "audio/codec/nbr_audio_g711.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/codec/g711.h"
#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace nbr_audio_g711_test {

struct Output {
  explicit Output(int capacity, int array = 0, int16_t fill = 0x1234)
      : storage(array > capacity ? array : capacity, fill) {
    audio.capacity = capacity;
    audio.samples = storage.data();
  }
  std::vector<int16_t> storage;
  DecodedAudio audio;
};

TEST(G711DecoderTest, StereoPacketIsOneBlockPerChannelDelayedByThirty) {
  NBRAudioDecoderG711Impl decoder(kAudioCodecPcma, 8000, 2);
  std::vector<int16_t> left = codec_test::Tone(8000, 300, 80, 6000);
  std::vector<int16_t> right = codec_test::Tone(8000, 500, 80, 3000);
  std::vector<int16_t> interleaved(160);
  for (int i = 0; i < 80; ++i) {
    interleaved[2 * i] = left[i];
    interleaved[2 * i + 1] = right[i];
  }
  std::vector<uint8_t> packet(160);
  G711EncodeALaw(interleaved.data(), 160, packet.data());
  Output out(1000);
  EXPECT_EQ(decoder.Decode(packet.data(), 160, &out.audio, false, nullptr, 0),
            80);
  EXPECT_EQ(out.audio.length, 160);
  EXPECT_EQ(out.audio.channels, 2);
  EXPECT_EQ(out.audio.sample_rate, 8000);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(out.storage[2 * i], 0);
    EXPECT_EQ(out.storage[2 * i + 1], 0);
  }
  for (int i = 30; i < 80; ++i) {
    EXPECT_EQ(out.storage[2 * i], G711ALawToLinear(packet[2 * (i - 30)]));
    EXPECT_EQ(out.storage[2 * i + 1],
              G711ALawToLinear(packet[2 * (i - 30) + 1]));
  }
}

TEST(G711DecoderTest, ShortPacketBypassesTheConcealmentHistory) {
  NBRAudioDecoderG711Impl decoder(kAudioCodecPcmu, 8000, 1);
  std::vector<uint8_t> packet(40);
  for (int i = 0; i < 40; ++i) {
    packet[i] = static_cast<uint8_t>(i * 5);
  }
  Output out(1000);
  EXPECT_EQ(decoder.Decode(packet.data(), 40, &out.audio, false, nullptr, 0),
            40);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(out.storage[i], G711MuLawToLinear(packet[i]));
  }
}

TEST(G711DecoderTest, ConcealWritesWholeBlocksForTheFrameDuration) {
  struct Case {
    int channels;
    int frame_ms;
    int written;
  };
  for (const Case c : {Case{1, 10, 80}, Case{1, 20, 160}, Case{2, 20, 320}}) {
    NBRAudioDecoderG711Impl decoder(kAudioCodecPcma, 8000, c.channels);
    decoder.set_frame_duration_ms(c.frame_ms);
    Output out(1000);
    EXPECT_EQ(decoder.Conceal(&out.audio), c.frame_ms * 8);
    EXPECT_EQ(out.audio.length, c.written);
    EXPECT_EQ(out.storage[0], 0);  // silence from an empty history
    EXPECT_EQ(out.storage[c.written], 0x1234);
    EXPECT_FALSE(out.audio.is_cng);
  }
}

TEST(G711DecoderTest, DecodeAndConcealStayInsideTheCallersRoom) {
  NBRAudioDecoderG711Impl decoder(kAudioCodecPcma, 8000, 1);
  std::vector<uint8_t> packet(400, 0xAA);
  Output out(100, 1000);
  EXPECT_EQ(decoder.Decode(packet.data(), packet.size(), &out.audio, false,
                           nullptr, 0),
            100);
  EXPECT_EQ(out.audio.length, 100);
  for (size_t i = 100; i < out.storage.size(); ++i) {
    ASSERT_EQ(out.storage[i], 0x1234) << i;
  }
  decoder.set_frame_duration_ms(20);
  out.audio.length = 50;
  decoder.Conceal(&out.audio);
  EXPECT_EQ(out.audio.length, 100);
  for (size_t i = 100; i < out.storage.size(); ++i) {
    ASSERT_EQ(out.storage[i], 0x1234) << i;
  }
}

TEST(G711DecoderTest, RejectsMissingInput) {
  NBRAudioDecoderG711Impl decoder(kAudioCodecPcma, 8000, 1);
  const uint8_t byte = 0;
  Output out(100);
  EXPECT_EQ(decoder.Decode(nullptr, 10, &out.audio, false, nullptr, 0), -1);
  EXPECT_EQ(decoder.Decode(&byte, 0, &out.audio, false, nullptr, 0), -1);
  EXPECT_EQ(decoder.Decode(&byte, 1, nullptr, false, nullptr, 0), -1);
  EXPECT_EQ(decoder.DecodeDtxFrame(&out.audio), 0);
  EXPECT_EQ(out.audio.length, 0);
}

TEST(G711DecoderTest, ConcealmentIsSilent) {
  NBRAudioDecoderG711Impl decoder(kAudioCodecPcma, 8000, 1);
  EXPECT_FALSE(decoder.ConcealmentIsSilent(nullptr));
  Output empty(10);
  EXPECT_TRUE(decoder.ConcealmentIsSilent(&empty.audio));
  Output loud(10);
  loud.audio.length = 10;
  EXPECT_FALSE(decoder.ConcealmentIsSilent(&loud.audio));
  loud.audio.is_cng = true;
  EXPECT_TRUE(decoder.ConcealmentIsSilent(&loud.audio));
  Output zeros(10, 0, 0);
  zeros.audio.length = 10;
  EXPECT_TRUE(decoder.ConcealmentIsSilent(&zeros.audio));
}

TEST(G711DecoderTest, ConcealedLossBlendsBackIntoTheSignal) {
  NBRAudioDecoderG711Impl decoder(kAudioCodecPcmu, 8000, 1);
  auto tone = codec_test::Tone(8000, 160.0, 80 * 10, 8000);
  std::vector<uint8_t> encoded(tone.size());
  G711EncodeMuLaw(tone.data(), tone.size(), encoded.data());
  std::vector<int16_t> played;
  for (int f = 0; f < 10; ++f) {
    Output out(80);
    if (f == 6) {
      decoder.Conceal(&out.audio);
    } else {
      decoder.Decode(encoded.data() + f * 80, 80, &out.audio, false, nullptr,
                     0);
    }
    played.insert(played.end(), out.storage.begin(), out.storage.begin() + 80);
  }
  // The concealed 10 ms repeat the tone's period: the error stays far below
  // the signal level.
  double err = 0, sig = 0;
  for (int i = 6 * 80 + 30; i < 7 * 80 + 30; ++i) {
    const double ref = G711MuLawToLinear(encoded[i - 30]);
    err += (played[i] - ref) * (played[i] - ref);
    sig += ref * ref;
  }
  EXPECT_LT(err, sig * 0.05);
}

TEST(PcmDecoderTest, CopiesAndCutsAtCapacity) {
  NBRAudioDecoderPcmImpl decoder(kAudioCodecPcm, 16000, 2);
  std::vector<int16_t> samples(400);
  for (int i = 0; i < 400; ++i) {
    samples[i] = static_cast<int16_t>(i - 200);
  }
  Output out(1000);
  EXPECT_EQ(decoder.Decode(reinterpret_cast<const uint8_t*>(samples.data()),
                           800, &out.audio, false, nullptr, 0),
            200);
  EXPECT_EQ(out.audio.length, 400);
  EXPECT_EQ(out.storage[399], 199);
  Output small(101, 1000);
  EXPECT_EQ(decoder.Decode(reinterpret_cast<const uint8_t*>(samples.data()),
                           800, &small.audio, false, nullptr, 0),
            50);
  EXPECT_EQ(small.audio.length, 100);
  EXPECT_EQ(small.storage[100], 0x1234);
  EXPECT_EQ(decoder.Conceal(&out.audio), 0);
  EXPECT_FALSE(decoder.ConcealmentIsSilent(&out.audio));
}

TEST(SimpleEncoderTest, G711EncodesAccumulatedFrames) {
  AudioEncoderConfig config;
  config.enc_codec_type = kAudioCodecPcma;
  config.enc_sample_rate = 8000;
  auto encoder = CreateAudioEncoder(config);
  ASSERT_TRUE(encoder->ResetEncoder());
  auto tone = codec_test::Tone(8000, 440, 160, 9000);
  std::unique_ptr<NBRCpuMemory> out;
  EncodedAudioInfo info;
  ClearEncodedAudioInfo(&info);
  EXPECT_EQ(encoder->Encode(800, tone.data(), 80, &out, &info), 0);
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(encoder->Encode(880, tone.data() + 80, 80, &out, &info), 0);
  ASSERT_EQ(info.size, 160u);
  EXPECT_EQ(info.timestamp, 800u);
  EXPECT_EQ(info.codec_type, kAudioCodecPcma);
  EXPECT_TRUE(info.is_speech);
  std::vector<uint8_t> expected(160);
  G711EncodeALaw(tone.data(), 160, expected.data());
  EXPECT_EQ(std::vector<uint8_t>(out->data(), out->data() + out->size()),
            expected);
  EXPECT_FALSE(encoder->SetBitrate(64000));
  EXPECT_FALSE(encoder->SetFrameDurationMs(30));
  EXPECT_TRUE(encoder->SetFrameDurationMs(40));
}

TEST(SimpleEncoderTest, PcmTenMsFramesAndFrameDurationRule) {
  AudioEncoderConfig config;
  config.enc_codec_type = kAudioCodecPcm;
  config.enc_sample_rate = 16000;
  config.frame_ms = 10;
  auto encoder = CreateAudioEncoder(config);
  std::vector<int16_t> block(160, 7);
  std::unique_ptr<NBRCpuMemory> out;
  EncodedAudioInfo info;
  ClearEncodedAudioInfo(&info);
  EXPECT_EQ(encoder->Encode(0, block.data(), block.size(), &out, &info), 0);
  EXPECT_EQ(info.size, 320u);
  EXPECT_EQ(out->data()[0], 7);
  EXPECT_FALSE(encoder->SetFrameDurationMs(10));
  EXPECT_TRUE(encoder->SetFrameDurationMs(20));
}

TEST(SimpleEncoderTest, WrongTypeRefuses) {
  AudioEncoderConfig config;  // Opus type
  NBRAudioEncoderG711Impl g711(config);
  NBRAudioEncoderPcmImpl pcm(config);
  std::vector<int16_t> block(960, 0);
  std::unique_ptr<NBRCpuMemory> out;
  EncodedAudioInfo info;
  for (NBRAudioEncoder* e : {static_cast<NBRAudioEncoder*>(&g711),
                             static_cast<NBRAudioEncoder*>(&pcm)}) {
    EXPECT_FALSE(e->ResetEncoder());
    EXPECT_EQ(e->Encode(0, block.data(), block.size(), &out, &info), -1);
    EXPECT_FALSE(e->SetFrameDurationMs(20));
  }
}

}  // namespace nbr_audio_g711_test
}  // namespace nbr
