#include "audio/codec/nbr_audio_aac.h"

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace nbr_audio_aac_test {

struct Output {
  explicit Output(int capacity) : storage(capacity, 0x1234) {
    audio.capacity = capacity;
    audio.samples = storage.data();
  }
  std::vector<int16_t> storage;
  DecodedAudio audio;
};

TEST(AdtsHeaderTest, HeaderBytes) {
  struct Case {
    int rate;
    int channels;
    int object_type;
    size_t payload;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {48000, 2, 2, 300, {0xFF, 0xF1, 0x4C, 0x80, 0x26, 0x7F, 0xFC}},
      {44100, 1, 2, 100, {0xFF, 0xF1, 0x50, 0x40, 0x0D, 0x7F, 0xFC}},
      {48000, 2, 5, 300, {0xFF, 0xF1, 0x58, 0x80, 0x26, 0x7F, 0xFC}},
      {44100, 2, 29, 300, {0xFF, 0xF1, 0x5C, 0x80, 0x26, 0x7F, 0xFC}},
      // Other rates use their standard sampling-frequency index.
      {32000, 1, 2, 2041, {0xFF, 0xF1, 0x54, 0x41, 0x00, 0x1F, 0xFC}},
  };
  for (const Case& c : cases) {
    uint8_t header[7];
    WriteAdtsHeader(c.rate, c.channels, c.object_type, c.payload, header);
    EXPECT_EQ(std::vector<uint8_t>(header, header + 7), c.expected)
        << c.rate << " " << c.object_type;
  }
}

AudioEncoderConfig AacConfig(int rate, int channels, int bitrate) {
  AudioEncoderConfig config;
  config.enc_codec_type = kAudioCodecAac;
  config.enc_sample_rate = rate;
  config.enc_channel_num = channels;
  config.enc_bitrate = bitrate;
  return config;
}

// Encodes `pcm` in 10 ms blocks with continuous timestamps.
std::vector<std::vector<uint8_t>> EncodeAll(NBRAudioEncoderAacImpl* encoder,
                                            const std::vector<int16_t>& pcm,
                                            int rate,
                                            int channels,
                                            std::vector<uint32_t>* stamps) {
  std::vector<std::vector<uint8_t>> frames;
  const size_t block = static_cast<size_t>(rate / 100) * channels;
  for (size_t pos = 0; pos + block <= pcm.size(); pos += block) {
    std::unique_ptr<NBRCpuMemory> out;
    EncodedAudioInfo info;
    ClearEncodedAudioInfo(&info);
    EXPECT_EQ(encoder->Encode(static_cast<uint32_t>(pos / channels),
                              pcm.data() + pos, block, &out, &info),
              0);
    if (info.size > 0) {
      frames.emplace_back(out->data(), out->data() + info.size);
      if (stamps) {
        stamps->push_back(info.timestamp);
      }
    }
  }
  return frames;
}

double BestSnrDb(const std::vector<int16_t>& reference,
                 const std::vector<int16_t>& test,
                 int max_lag,
                 int* best_lag) {
  double best = -100;
  for (int lag = 0; lag <= max_lag; ++lag) {
    double sig = 0, err = 0;
    const size_t n = std::min(reference.size(), test.size() - lag) - 4000;
    for (size_t i = 2000; i < n; ++i) {
      const double r = reference[i];
      const double d = test[i + lag] - r;
      sig += r * r;
      err += d * d;
    }
    const double snr = 10 * std::log10(sig / std::max(err, 1.0));
    if (snr > best) {
      best = snr;
      *best_lag = lag;
    }
  }
  return best;
}

TEST(AacEncoderTest, AdtsStreamIsReadAndDecodedByFfmpeg) {
  ASSERT_TRUE(codec_test::ToolAvailable("ffprobe") &&
              codec_test::ToolAvailable("ffmpeg"))
      << "ffmpeg and ffprobe are needed for this oracle (Debian package "
         "ffmpeg)";
  NBRAudioEncoderAacImpl encoder(AacConfig(48000, 2, 128000));
  ASSERT_TRUE(encoder.has_converter());
  EXPECT_EQ(encoder.config().frame_samples, 1024);
  auto pcm = codec_test::VoicedSignal(48000, 2, 48000);
  std::vector<uint32_t> stamps;
  auto frames = EncodeAll(&encoder, pcm, 48000, 2, &stamps);
  ASSERT_GT(frames.size(), 40u);
  for (size_t i = 1; i < stamps.size(); ++i) {
    EXPECT_EQ(stamps[i] - stamps[i - 1], 1024u);
  }
  std::vector<uint8_t> stream;
  for (const auto& f : frames) {
    ASSERT_EQ(f[0], 0xFF);
    const size_t length = ((f[3] & 3) << 11) | (f[4] << 3) | (f[5] >> 5);
    ASSERT_EQ(length, f.size());
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const std::string aac = codec_test::TempPath("enc.aac");
  const std::string raw = codec_test::TempPath("enc.s16");
  ASSERT_TRUE(codec_test::WriteFile(aac, stream.data(), stream.size()));
  int status = 0;
  const std::string info = codec_test::RunCapture(
      "ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,"
      "channels -of default=nw=1 '" +
          aac + "'",
      &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
  EXPECT_NE(info.find("profile=LC"), std::string::npos) << info;
  EXPECT_NE(info.find("sample_rate=48000"), std::string::npos) << info;
  EXPECT_NE(info.find("channels=2"), std::string::npos) << info;
  const std::string sizes = codec_test::RunCapture(
      "ffprobe -v error -show_entries packet=size -of csv=p=0 '" + aac + "'",
      &status);
  std::istringstream lines(sizes);
  std::string line;
  size_t index = 0;
  while (std::getline(lines, line) && index < frames.size()) {
    // ffprobe counts the ADTS header in the packet.
    EXPECT_EQ(std::stoul(line), frames[index].size()) << index;
    ++index;
  }
  EXPECT_EQ(index, frames.size());
  ASSERT_EQ(system(("ffmpeg -nostdin -loglevel error -y -i '" + aac +
                    "' -f s16le -ac 2 -ar 48000 '" + raw + "'")
                       .c_str()),
            0);
  auto bytes = codec_test::ReadFile(raw);
  std::vector<int16_t> decoded(bytes.size() / 2);
  memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
  int lag = 0;
  EXPECT_GT(BestSnrDb(pcm, decoded, 3000, &lag), 15.0);
  unlink(aac.c_str());
  unlink(raw.c_str());
}

TEST(AacEncoderTest, BitrateRangesAndQuality) {
  NBRAudioEncoderAacImpl encoder(AacConfig(48000, 1, 64000));
  ASSERT_TRUE(encoder.has_converter());
  struct Case {
    int asked;
    int used;
  };
  // The stand-in's mono ranges: 12000..64000 and 80000..160000.
  for (const Case c :
       {Case{32000, 32000}, Case{70000, 80000}, Case{200000, 160000},
        Case{6000, 12000}, Case{80000, 80000}}) {
    EXPECT_TRUE(encoder.SetBitrate(c.asked));
    EXPECT_EQ(encoder.config().enc_bitrate, c.used) << c.asked;
  }
  EXPECT_FALSE(encoder.SetBitrate(-1));
  struct QualityCase {
    int complexity;
    uint32_t quality;
  };
  for (const QualityCase q :
       {QualityCase{0, 0}, QualityCase{2, 32}, QualityCase{5, 64},
        QualityCase{7, 96}, QualityCase{8, 127}}) {
    EXPECT_TRUE(encoder.SetComplexity(q.complexity));
    EXPECT_EQ(encoder.quality_for_testing(), q.quality) << q.complexity;
  }
  EXPECT_EQ(encoder.config().enc_complexy, 5);
  EXPECT_FALSE(encoder.SetFec(true));
  EXPECT_FALSE(encoder.SetFrameDurationMs(20));
}

TEST(AacEncoderTest, TimestampJumpClearsTheRing) {
  NBRAudioEncoderAacImpl encoder(AacConfig(48000, 1, 64000));
  std::vector<int16_t> block(480, 100);
  std::unique_ptr<NBRCpuMemory> out;
  EncodedAudioInfo info;
  EXPECT_EQ(encoder.Encode(1000, block.data(), 480, &out, &info), 0);
  EXPECT_EQ(encoder.Encode(1480, block.data(), 480, &out, &info), 0);
  EXPECT_EQ(encoder.ring_filled_bytes(), 1920u);  // 960 samples, no frame yet
  EXPECT_EQ(encoder.Encode(5000, block.data(), 480, &out, &info), 0);
  EXPECT_EQ(encoder.ring_filled_bytes(), 960u);
  EXPECT_EQ(encoder.output_timestamp(), 5000u);
}

TEST(AacEncoderTest, HeAacEncodingIsUnavailable) {
  auto config = AacConfig(48000, 2, 64000);
  config.aac_object_type = kAacObjectHe;
  NBRAudioEncoderAacImpl encoder(config);
  EXPECT_FALSE(encoder.has_converter());
  EXPECT_FALSE(encoder.ResetEncoder());
  std::vector<int16_t> block(960, 0);
  std::unique_ptr<NBRCpuMemory> out;
  EncodedAudioInfo info;
  EXPECT_EQ(encoder.Encode(0, block.data(), 960, &out, &info), -1);
  EXPECT_FALSE(encoder.SetBitrate(64000));
}

TEST(AacDecoderTest, ConcealChunkRules) {
  EXPECT_EQ(NBRAudioDecoderAacImpl::ConcealChunkFor(1024, 48000, 10), 512);
  EXPECT_EQ(NBRAudioDecoderAacImpl::ConcealChunkFor(960, 48000, 10), 480);
  EXPECT_EQ(NBRAudioDecoderAacImpl::ConcealChunkFor(1024, 48000, 20), 1024);
  EXPECT_EQ(NBRAudioDecoderAacImpl::ConcealChunkFor(1920, 48000, 40), 1920);
  EXPECT_EQ(NBRAudioDecoderAacImpl::ConcealChunkFor(0, 44100, 10), 441);
  AudioCodecFormat format;
  format.type = kAudioCodecAac;
  NBRAudioDecoderAacImpl decoder(format);
  ASSERT_TRUE(decoder.has_converter());
  EXPECT_EQ(decoder.frames_per_packet(), 1024);
  EXPECT_EQ(decoder.conceal_chunk(), 512);
  EXPECT_FALSE(decoder.cookie().empty());
}

// Raw AAC frames of an ADTS stream.
std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& s) {
  std::vector<std::vector<uint8_t>> frames;
  size_t pos = 0;
  while (pos + 7 <= s.size()) {
    const size_t length =
        ((s[pos + 3] & 3) << 11) | (s[pos + 4] << 3) | (s[pos + 5] >> 5);
    if (length < 7 || pos + length > s.size()) {
      break;
    }
    frames.emplace_back(s.begin() + pos + 7, s.begin() + pos + length);
    pos += length;
  }
  return frames;
}

TEST(AacDecoderTest, MatchesFfmpegDecodeShiftedByTheOverlap) {
  ASSERT_TRUE(codec_test::ToolAvailable("ffmpeg"))
      << "ffmpeg is needed for this oracle (Debian package ffmpeg)";
  auto pcm = codec_test::VoicedSignal(48000, 1, 48000);
  const std::string in = codec_test::TempPath("dec_in.s16");
  const std::string aac = codec_test::TempPath("dec.aac");
  const std::string ref = codec_test::TempPath("dec_ref.s16");
  ASSERT_TRUE(codec_test::WriteFile(in, pcm.data(), pcm.size() * 2));
  ASSERT_EQ(system(("ffmpeg -nostdin -loglevel error -y -f s16le -ar 48000 "
                    "-ac 1 -i '" +
                    in + "' -c:a aac -b:a 64k -f adts '" + aac + "'")
                       .c_str()),
            0);
  ASSERT_EQ(system(("ffmpeg -nostdin -loglevel error -y -i '" + aac +
                    "' -f s16le '" + ref + "'")
                       .c_str()),
            0);
  auto frames = SplitAdts(codec_test::ReadFile(aac));
  auto ref_bytes = codec_test::ReadFile(ref);
  std::vector<int16_t> expected(ref_bytes.size() / 2);
  memcpy(expected.data(), ref_bytes.data(), expected.size() * 2);
  ASSERT_GT(frames.size(), 40u);

  AudioCodecFormat format;
  format.type = kAudioCodecAac;
  NBRAudioDecoderAacImpl decoder(format);
  std::vector<int16_t> ours;
  for (const auto& f : frames) {
    Output out(4096);
    decoder.set_input_timestamp(77);
    ASSERT_EQ(decoder.Decode(f.data(), f.size(), &out.audio, false, nullptr, 0),
              1024);
    EXPECT_EQ(decoder.output_timestamp(), 77u);
    ours.insert(ours.end(), out.storage.begin(),
                out.storage.begin() + out.audio.length);
  }
  const int delay = 48000 / 1600;
  ASSERT_GE(ours.size(), expected.size() - 2048);
  int worst = 0;
  for (size_t j = delay; j < std::min(ours.size(), expected.size()); ++j) {
    worst = std::max(worst, std::abs(ours[j] - expected[j - delay]));
  }
  EXPECT_LE(worst, 1);
  unlink(in.c_str());
  unlink(aac.c_str());
  unlink(ref.c_str());
}

TEST(AacDecoderTest, UndecodablePacketIsConcealedNotPassedOn) {
  AudioCodecFormat format;
  format.type = kAudioCodecAac;
  format.channels = 2;
  NBRAudioDecoderAacImpl decoder(format);
  const uint8_t junk[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
  Output out(8192);
  EXPECT_EQ(decoder.Decode(junk, sizeof(junk), &out.audio, false, nullptr, 0),
            1024);
  EXPECT_EQ(out.audio.length, 2048);
  // The region was written (silence from an empty history), not left as the
  // caller's memory.
  for (int i = 0; i < 2048; ++i) {
    ASSERT_NE(out.storage[i], 0x1234) << i;
  }
  EXPECT_EQ(out.storage[2048], 0x1234);
}

TEST(AacDecoderTest, ConcealmentAndHeRecovery) {
  AudioCodecFormat format;
  format.type = kAudioCodecAac;
  format.channels = 2;
  format.aac_object_type = kAacObjectHe;
  NBRAudioDecoderAacImpl decoder(format);
  ASSERT_TRUE(decoder.has_converter());
  EXPECT_EQ(decoder.frames_per_packet(), 2048);
  Output out(20000);
  EXPECT_EQ(decoder.Conceal(&out.audio), 0);
  EXPECT_EQ(out.audio.length, 2 * decoder.conceal_chunk());
  const uint8_t junk[3] = {1, 2, 3};
  Output next(20000);
  decoder.Decode(junk, sizeof(junk), &next.audio, false, nullptr, 0);
  // 1024 concealed samples per channel first, then the packet's own frames.
  EXPECT_EQ(next.audio.length, 2 * (1024 + 2048));
  // A concealment into a small buffer stops at its capacity.
  Output small(100);
  decoder.Conceal(&small.audio);
  EXPECT_EQ(small.audio.length, 100);
}

}  // namespace nbr_audio_aac_test
}  // namespace nbr
