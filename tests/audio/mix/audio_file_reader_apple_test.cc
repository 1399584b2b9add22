#include "audio/audio_file_reader_apple.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/audio/mix/aux_fixtures.h"

namespace vexo {
namespace {

using aux_test_fixtures::FfmpegDecode;
using aux_test_fixtures::Fixture;
using aux_test_fixtures::FixtureDir;
using aux_test_fixtures::SnrDb;

class AudioFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_FALSE(FixtureDir(&error).empty()) << error;
    reader_.reset(AudioFileReaderApple::Create());
  }

  // Every block until end of file; fails on a block above 10 ms or an
  // endless file.
  std::vector<int16_t> ReadAll(int* blocks = nullptr) {
    std::vector<int16_t> all;
    for (int i = 0; i < 100000; ++i) {
      const int16_t* data = nullptr;
      int32_t samples = 0;
      const bool eof = reader_->Read(&data, &samples);
      EXPECT_LE(samples, 960);
      if (samples > 0) {
        EXPECT_NE(data, nullptr);
        all.insert(all.end(), data, data + samples);
        if (blocks != nullptr)
          ++*blocks;
      }
      if (eof)
        return all;
    }
    ADD_FAILURE() << "no end of file";
    return all;
  }

  AudioFileReaderRef reader_;
};

struct DecodeCase {
  const char* file;
  double min_snr_db;  // 200 = sample for sample
};

class AudioFileReaderDecodeTest
    : public AudioFileReaderTest,
      public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(AudioFileReaderDecodeTest, PcmMatchesFfmpegDecode) {
  const std::string path = Fixture(GetParam().file);
  ASSERT_TRUE(reader_->Open(path, 0));
  EXPECT_EQ(reader_->SampleRate(), 48000);
  EXPECT_EQ(reader_->Channels(), 2);
  EXPECT_EQ(reader_->TrackCount(), 1);
  EXPECT_NEAR(reader_->Duration(), 2000, 60);
  const std::vector<int16_t> expected = FfmpegDecode(path);
  ASSERT_FALSE(expected.empty());
  const std::vector<int16_t> got = ReadAll();
  if (GetParam().min_snr_db >= 200) {
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  } else {
    // Resampled sources: the length and the waveform within the stated SNR.
    EXPECT_NEAR(static_cast<double>(got.size()),
                static_cast<double>(expected.size()), 2 * 960);
    EXPECT_GE(SnrDb(expected, got), GetParam().min_snr_db);
  }
}

INSTANTIATE_TEST_SUITE_P(Files,
                         AudioFileReaderDecodeTest,
                         ::testing::Values(DecodeCase{"sine48_stereo.wav", 200},
                                           DecodeCase{"sine48_mono.wav", 200},
                                           DecodeCase{"sine48.mp3", 200},
                                           DecodeCase{"sine48.m4a", 200},
                                           DecodeCase{"sine48.flac", 200},
                                           DecodeCase{"sine48.ogg", 200},
                                           DecodeCase{"sine44.wav", 40},
                                           DecodeCase{"sine44.mp3", 30}));

TEST_F(AudioFileReaderTest, BlocksAreTenMillisecondsUntilTheLast) {
  ASSERT_TRUE(reader_->Open(Fixture("short250.wav"), 0));
  int blocks = 0;
  const std::vector<int16_t> all = ReadAll(&blocks);
  EXPECT_EQ(all.size(), 25u * 960u);
  EXPECT_EQ(blocks, 25);
  // After the end every read reports end of file with no data.
  const int16_t* data = nullptr;
  int32_t samples = 7;
  EXPECT_TRUE(reader_->Read(&data, &samples));
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(data, nullptr);
}

TEST_F(AudioFileReaderTest, ThreeTracksOpenByIndexAndRefuseTheFourth) {
  const std::string path = Fixture("three_tracks.m4a");
  EXPECT_FALSE(reader_->Open(path, 3));
  ASSERT_TRUE(reader_->Open(path, 2));
  EXPECT_EQ(reader_->TrackCount(), 3);
  EXPECT_EQ(reader_->UsedTrack(), 2);
  const std::vector<int16_t> expected = FfmpegDecode(path, 2);
  const std::vector<int16_t> got = ReadAll();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST_F(AudioFileReaderTest, SelectTrackSwitchesAndIgnoresTheUsedOrUnknown) {
  const std::string path = Fixture("three_tracks.m4a");
  ASSERT_TRUE(reader_->Open(path, 0));
  reader_->SelectTrack(0);
  EXPECT_EQ(reader_->UsedTrack(), 0);
  reader_->SelectTrack(5);
  EXPECT_EQ(reader_->UsedTrack(), 0);
  reader_->SelectTrack(1);
  EXPECT_EQ(reader_->UsedTrack(), 1);
  // From the start, the audio is the second track's (600 Hz), not the
  // first's (300 Hz).
  reader_->Seek(0);
  const std::vector<int16_t> got = ReadAll();
  const double second = SnrDb(FfmpegDecode(path, 1), got);
  const double first = SnrDb(FfmpegDecode(path, 0), got);
  EXPECT_GT(second, 10);
  EXPECT_LT(first, 3);
}

TEST_F(AudioFileReaderTest, SeekMovesThePositionAndTheAudio) {
  const std::string path = Fixture("sine48_stereo.wav");
  ASSERT_TRUE(reader_->Open(path, 0));
  EXPECT_EQ(reader_->CurrentPosition(), 0);
  const std::vector<int16_t> expected = FfmpegDecode(path);
  reader_->Seek(1000);
  EXPECT_EQ(reader_->CurrentPosition(), 1000);
  const int16_t* data = nullptr;
  int32_t samples = 0;
  reader_->Read(&data, &samples);
  ASSERT_EQ(samples, 960);
  EXPECT_EQ(reader_->CurrentPosition(), 1010);
  const std::vector<int16_t> block(data, data + samples);
  const std::vector<int16_t> reference(expected.begin() + 48000 * 2,
                                       expected.begin() + 48000 * 2 + 960);
  EXPECT_EQ(block, reference);
}

TEST_F(AudioFileReaderTest, RefusedInputs) {
  const std::string dir = FixtureDir();
  // Missing file, a folder, a playlist naming a file, a URL-looking path and
  // a non-audio file.
  EXPECT_FALSE(reader_->Open(dir + "/missing.wav", 0));
  EXPECT_FALSE(reader_->Open(dir, 0));
  EXPECT_FALSE(reader_->Open(Fixture("playlist.m3u8"), 0));
  EXPECT_FALSE(reader_->Open("concat:" + Fixture("sine48_stereo.wav"), 0));
  EXPECT_FALSE(reader_->Open(
      std::string(VEXO_TEST_DATA_DIR) + "/audio/make_aux_fixtures.sh", 0));
  // A refused open leaves a reader that reads nothing.
  const int16_t* data = nullptr;
  int32_t samples = 0;
  reader_->Read(&data, &samples);
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(reader_->Duration(), 0);
}

TEST_F(AudioFileReaderTest, WithoutOpenTheReaderAnswersItsDefaults) {
  const int16_t* data = nullptr;
  int32_t samples = 3;
  EXPECT_FALSE(reader_->Read(&data, &samples));
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(reader_->Duration(), -1);
  EXPECT_EQ(reader_->CurrentPosition(), 0);
  EXPECT_TRUE(reader_->HasOneRef());
  reader_->AddRef();
  EXPECT_FALSE(reader_->HasOneRef());
  reader_->Release();
  EXPECT_TRUE(reader_->HasOneRef());
}

// A 16-bit mono WAV file of 1600 silent frames claiming `rate` Hz, in a
// folder of this process.
std::string WriteWavAtRate(uint32_t rate) {
  const std::string path = ::testing::TempDir() + "/vexo_rate_" +
                           std::to_string(getpid()) + "_" +
                           std::to_string(rate) + ".wav";
  const uint32_t data_size = 1600 * 2;
  std::string wav = "RIFF";
  auto put32 = [&wav](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      wav.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&wav](uint32_t v) {
    wav.push_back(static_cast<char>(v & 0xff));
    wav.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  put32(36 + data_size);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  wav += "data";
  put32(data_size);
  wav.append(data_size, '\0');
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr)
    return "";
  const bool written = fwrite(wav.data(), 1, wav.size(), file) == wav.size();
  fclose(file);
  return written ? path : "";
}

// Files claim their own sample rate: outside 8 to 192 kHz the open fails
// (as a converter failure does) instead of building a resampler for it.
TEST(AudioFileAppleTest, SampleRatesOutsideTheSupportedRangeFailTheOpen) {
  const struct {
    uint32_t rate;
    bool opens;
  } cases[] = {{7999, false},      {8000, true},    {44100, true},
               {192000, true},     {192001, false}, {1040195392, false},
               {0x7fffffff, false}};
  for (const auto& c : cases) {
    const std::string path = WriteWavAtRate(c.rate);
    ASSERT_FALSE(path.empty()) << c.rate;
    AudioFileReaderRef reader(AudioFileReaderApple::Create());
    EXPECT_EQ(reader->Open(path, 0), c.opens) << c.rate;
    if (c.opens) {
      int32_t total = 0;
      for (int i = 0; i < 1000; ++i) {
        const int16_t* data = nullptr;
        int32_t samples = 0;
        const bool eof = reader->Read(&data, &samples);
        total += samples;
        if (eof)
          break;
      }
      EXPECT_GT(total, 0) << c.rate;
    }
    reader->Close();
    unlink(path.c_str());
  }
}

// A stream whose channel count drops part-way (two MP3 files, stereo then
// mono, one after the other): the resampler made for two planes must not
// read a second plane of the mono frames.
TEST_F(AudioFileReaderTest, StreamTurningMonoPartWayIsReadToTheEnd) {
  std::string joined;
  for (const char* name : {"sine48.mp3", "sine48_mono.mp3"}) {
    std::ifstream in(Fixture(name), std::ios::binary);
    ASSERT_TRUE(in) << name;
    joined.append(std::istreambuf_iterator<char>(in),
                  std::istreambuf_iterator<char>());
  }
  const std::string path = ::testing::TempDir() + "/vexo_stereo_then_mono_" +
                           std::to_string(getpid()) + ".mp3";
  {
    std::ofstream out(path, std::ios::binary);
    out << joined;
  }
  ASSERT_TRUE(reader_->Open(path, 0));
  const std::vector<int16_t> all = ReadAll();
  unlink(path.c_str());
  // Both halves come out, each 2 s of 48 kHz stereo (give or take the
  // encoders' padding).
  EXPECT_GT(all.size(), 2u * 48000 * 2 * 19 / 10);
  EXPECT_LT(all.size(), 2u * 48000 * 2 * 21 / 10);
}

TEST(AudioFileAppleTest, OnlineUrlsAreRecognised) {
  EXPECT_TRUE(AudioFileApple::isOnlineUrl("https://a/b.mp3"));
  EXPECT_TRUE(AudioFileApple::isOnlineUrl("http://a/b.mp3"));
  EXPECT_FALSE(AudioFileApple::isOnlineUrl("ftp://a/b.mp3"));
  EXPECT_FALSE(AudioFileApple::isOnlineUrl("/tmp/http://x"));
}

}  // namespace
}  // namespace vexo
