#include "voice/effects/wav_file.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"
#include "tests/voice/voice_log_capture.h"

namespace nimbra {
namespace {

using voice_log_test::kFatalLogPrefix;
using voice_log_test::VoiceLogCapture;

class TempDir {
 public:
  TempDir() {
    std::string pattern = vexo_test::TempRoot() + "/wav_file_test_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty())
      (void)system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string RunTool(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
    out.append(buf, n);
  *status = pclose(p);
  return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int octets) {
  uint32_t v = 0;
  for (int i = octets - 1; i >= 0; --i)
    v = (v << 8) | b[at + i];
  return v;
}

// One field of soxi's report (its warnings left out).
std::string Soxi(const std::string& option, const std::string& path) {
  int status = 0;
  std::string out =
      RunTool("(soxi " + option + " '" + path + "' 2>/dev/null)", &status);
  EXPECT_EQ(status, 0) << "soxi comes with the Debian package sox";
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

int OpenDescriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir != nullptr && readdir(dir) != nullptr)
    ++n;
  if (dir != nullptr)
    closedir(dir);
  return n;
}

std::vector<int16_t> WavRamp(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<int16_t>(i * 37 - 16000);
  return v;
}

// A ReadableWav over octets in memory.
class MemoryWav : public ReadableWav {
 public:
  explicit MemoryWav(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* buf, size_t n) override {
    const size_t left = bytes_.size() - pos_;
    if (n > left) {
      n = left;
      eof_ = true;
    }
    if (n > 0)
      memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool Eof() const override { return eof_; }
  bool SeekForward(uint32_t n) override {
    if (n > bytes_.size() - pos_) {
      pos_ = bytes_.size();
      eof_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }
  size_t position() const { return pos_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  bool eof_ = false;
};

// A canonical 16-bit header for `samples` samples, then the samples' octets.
std::vector<uint8_t> Header(size_t channels, uint32_t rate, size_t samples) {
  std::vector<uint8_t> h(kWavHeaderSize);
  EXPECT_TRUE(WriteWavHeader(h.data(), channels, static_cast<int>(rate), 1, 2,
                             samples));
  h.resize(kWavHeaderSize + 2 * samples, 0x11);
  return h;
}

void Put(std::vector<uint8_t>* b, size_t at, uint32_t value, int octets) {
  for (int i = 0; i < octets; ++i)
    (*b)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(WavWriterTest, StereoDumpHasTheStandardHeader) {
  TempDir dir;
  const std::string path = dir.File("dump.wav");
  const std::vector<int16_t> samples = WavRamp(960);
  {
    VoiceLogCapture log;
    WavWriter writer(path, 48000, 2);
    ASSERT_TRUE(writer.is_open());
    EXPECT_EQ(writer.WriteInt16Samples(samples.data(), 480), 0);
    EXPECT_EQ(writer.WriteInt16Samples(samples.data() + 480, 480), 0);
    EXPECT_EQ(writer.num_samples(), 960u);
    // Until closed the header is a placeholder of zeros.
    const std::vector<uint8_t> early = ReadAll(path);
    ASSERT_GE(early.size(), 44u);
    EXPECT_EQ(std::vector<uint8_t>(early.begin(), early.begin() + 44),
              std::vector<uint8_t>(44, 0));
  }
  const std::vector<uint8_t> b = ReadAll(path);
  ASSERT_EQ(b.size(), 1964u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Le(b, 4, 4), 1956u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(b, 16, 4), 16u);
  EXPECT_EQ(Le(b, 20, 2), 1u);
  EXPECT_EQ(Le(b, 22, 2), 2u);
  EXPECT_EQ(Le(b, 24, 4), 48000u);
  EXPECT_EQ(Le(b, 28, 4), 192000u);
  EXPECT_EQ(Le(b, 32, 2), 4u);
  EXPECT_EQ(Le(b, 34, 2), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(Le(b, 40, 4), 1920u);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Other readers agree: python3's wave module and soxi.
  int status = 0;
  std::string out = RunTool(
      "/usr/bin/python3 -c \"import wave,sys,array; w=wave.open('" + path +
          "'); a=array.array('h', w.readframes(w.getnframes())); "
          "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), "
          "w.getnframes(), a[0], a[959])\"",
      &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "2 48000 2 480 " + std::to_string(samples[0]) + " " +
                     std::to_string(samples[959]) + "\n");
  EXPECT_EQ(Soxi("-c", path), "2");
  EXPECT_EQ(Soxi("-r", path), "48000");
  EXPECT_EQ(Soxi("-b", path), "16");
  EXPECT_EQ(Soxi("-s", path), "480");

  // And ours reads it back sample for sample.
  WavReader reader(path);
  ASSERT_TRUE(reader.is_valid());
  EXPECT_EQ(reader.num_channels(), 2u);
  EXPECT_EQ(reader.sample_rate(), 48000);
  EXPECT_EQ(reader.num_samples(), 960u);
  std::vector<int16_t> back(1000, 0);
  EXPECT_EQ(reader.ReadInt16Samples(900, back.data()), 900u);
  // More than remain: the remaining count.
  EXPECT_EQ(reader.ReadInt16Samples(100, back.data() + 900), 60u);
  EXPECT_EQ(reader.ReadInt16Samples(100, back.data()), 0u);
  back.resize(960);
  EXPECT_EQ(back, samples);
}

TEST(WavWriterTest, FloatSamplesCloseWithTheFloatFormat) {
  TempDir dir;
  const std::string path = dir.File("float.wav");
  const std::vector<float> samples = {0.5f, -0.25f, 1234.0f, -1.0f};
  {
    WavWriter writer(path, 16000, 1);
    EXPECT_EQ(writer.WriteFloatSamples(samples.data(), samples.size()), 0);
    writer.set_num_channels(2);
    writer.set_sample_rate(32000);
  }
  const std::vector<uint8_t> b = ReadAll(path);
  ASSERT_EQ(b.size(), 44u + 16u);
  EXPECT_EQ(Le(b, 20, 2), 3u);
  EXPECT_EQ(Le(b, 22, 2), 2u);
  EXPECT_EQ(Le(b, 24, 4), 32000u);
  EXPECT_EQ(Le(b, 28, 4), 256000u);
  EXPECT_EQ(Le(b, 32, 2), 8u);
  EXPECT_EQ(Le(b, 34, 2), 32u);
  EXPECT_EQ(Le(b, 40, 4), 16u);
  float stored[4];
  memcpy(stored, b.data() + 44, sizeof(stored));
  EXPECT_EQ(std::vector<float>(stored, stored + 4), samples);
  EXPECT_EQ(Soxi("-e", path), "Floating Point PCM");
  EXPECT_EQ(Soxi("-c", path), "2");
  EXPECT_EQ(Soxi("-r", path), "32000");
  // Our reader takes 16-bit PCM only.
  VoiceLogCapture log;
  WavReader reader(path);
  EXPECT_FALSE(reader.is_valid());
  EXPECT_EQ(log.Count(kVoiceLogError, "kWavFormat == format"), 1u);
}

TEST(WavWriterTest, WriterWithoutAFileRefusesWrites) {
  VoiceLogCapture log;
  const int16_t s[2] = {1, 2};
  WavWriter writer("/nonexistent-folder/x/dump.wav", 48000, 1);
  EXPECT_FALSE(writer.is_open());
  EXPECT_EQ(log.Count(kVoiceLogError, "Could not open wav file for writing"),
            1u);
  EXPECT_EQ(writer.WriteInt16Samples(s, 2), -1);
  const float f[1] = {1.0f};
  EXPECT_EQ(writer.WriteFloatSamples(f, 1), -1);
  writer.set_sample_rate(8000);
  EXPECT_EQ(writer.sample_rate(), 8000);
  EXPECT_EQ(writer.num_samples(), 0u);
}

// The creation, in-place construction, deletion and result-less write
// forms make the same file as the plain writer.
TEST(WavWriterTest, CreationVariantsWriteTheSameFile) {
  TempDir dir;
  const std::vector<float> samples = {0.5f, -0.25f, 1234.0f, -1.0f};
  const std::string plain = dir.File("plain.wav");
  {
    WavWriter writer(plain, 16000, 2);
    EXPECT_EQ(writer.WriteFloatSamples(samples.data(), samples.size()), 0);
  }
  const std::string created = dir.File("created.wav");
  WavWriter* writer = CreateWavWriter(created.c_str(), 16000, 2);
  ASSERT_NE(writer, nullptr);
  writer->WriteFloatSamplesNoResult(samples.data(), samples.size());
  DeleteWavWriter(writer);
  DeleteWavWriter(nullptr);
  const std::string in_place = dir.File("in_place.wav");
  alignas(WavWriter) unsigned char memory[sizeof(WavWriter)];
  WavWriter* placed = ConstructWavWriterInPlace(memory, in_place, 16000, 2);
  ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(memory));
  EXPECT_EQ(placed->WriteFloatSamples(samples.data(), samples.size()), 0);
  placed->~WavWriter();
  EXPECT_EQ(ConstructWavWriterInPlace(nullptr, in_place, 16000, 2), nullptr);
  const std::vector<uint8_t> want = ReadAll(plain);
  ASSERT_EQ(want.size(), 44u + 16u);
  EXPECT_EQ(ReadAll(created), want);
  EXPECT_EQ(ReadAll(in_place), want);

  VoiceLogCapture log;
  WavWriter* nameless = CreateWavWriter(nullptr, 16000, 1);
  ASSERT_NE(nameless, nullptr);
  EXPECT_FALSE(nameless->is_open());
  EXPECT_EQ(log.Count(kVoiceLogError, "Could not open wav file for writing"),
            1u);
  DeleteWavWriter(nameless);
}

TEST(WavWriterTest, HeaderLimitRefusesTheWriteThatWouldPassIt) {
  TempDir dir;
  VoiceLogCapture log;
  const std::string path = dir.File("limit.wav");
  const int16_t s[4] = {1, 2, 3, 4};
  const size_t max16 = MaxWavSamples(2);
  EXPECT_EQ(max16, 2147483629u);
  {
    WavWriter writer(path, 8000, 1);
    writer.set_num_samples_for_testing(max16 - 2);
    EXPECT_EQ(writer.WriteInt16Samples(s, 2), 0);  // exactly at the limit
    EXPECT_EQ(writer.num_samples(), max16);
    EXPECT_EQ(writer.WriteInt16Samples(s, 1), -1);
    EXPECT_EQ(writer.WriteInt16Samples(s, 4), -1);
    EXPECT_EQ(writer.num_samples(), max16);
    // Float samples take 4 octets: their limit is half as many.
    EXPECT_EQ(writer.WriteFloatSamples(reinterpret_cast<const float*>(s), 1),
              -1);
    EXPECT_EQ(log.Count(kVoiceLogError, "size limit"), 1u);
  }
  // The header still states the count.
  const std::vector<uint8_t> b = ReadAll(path);
  ASSERT_EQ(b.size(), 44u + 4u);
  EXPECT_EQ(Le(b, 40, 4), 2u * max16);
  EXPECT_EQ(Le(b, 4, 4), 2u * max16 + 36u);
  EXPECT_EQ(log.Count(kVoiceLogError, "Close] success"), 1u);
}

TEST(WavWriterTest, CloseClosesTheStreamWhenTheHeaderCannotBeWritten) {
  TempDir dir;
  VoiceLogCapture log;
  const int before = OpenDescriptors();
  {
    WavWriter writer(dir.File("odd.wav"), 48000, 2);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    const int16_t s[3] = {1, 2, 3};
    EXPECT_EQ(writer.WriteInt16Samples(s, 3), 0);  // not a whole frame
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(log.Count(kVoiceLogError,
                      "CheckWavParameters(num_channels, sample_rate, format, "
                      "bytes_per_sample, num_samples)"),
            1u);
  // The placeholder stays: no reader takes the file for a good one.
  WavReader reader(dir.File("odd.wav"));
  EXPECT_FALSE(reader.is_valid());
}

TEST(WavHeaderTest, ParameterCheck) {
  struct Case {
    size_t channels;
    int rate;
    int format;
    size_t bytes;
    size_t samples;
    bool ok;
  };
  const Case cases[] = {
      {2, 48000, 1, 2, 960, true},        {3, 48000, 1, 2, 1000, false},
      {3, 48000, 1, 2, 999, true},        {1, 8000, 6, 1, 10, true},
      {1, 8000, 6, 2, 10, false},         {1, 8000, 7, 1, 10, true},
      {1, 8000, 1, 1, 10, true},          {1, 8000, 1, 3, 9, false},
      {1, 8000, 3, 4, 10, true},          {1, 8000, 3, 2, 10, false},
      {0, 8000, 1, 2, 0, false},          {65536, 8000, 1, 2, 0, false},
      {65535, 8000, 1, 2, 0, true},       {1, 0, 1, 2, 0, false},
      {1, -8000, 1, 2, 0, false},         {1, 8000, 1, 0, 0, false},
      {1, 8000, 2, 2, 0, false},          {65535, 32768, 1, 2, 0, true},
      {65535, 32769, 1, 2, 0, false},     {1, 8000, 1, 2, 2147483629, true},
      {1, 8000, 1, 2, 2147483630, false}, {1, 8000, 3, 4, 1073741814, true},
      {1, 8000, 3, 4, 1073741815, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        CheckWavParameters(c.channels, c.rate, c.format, c.bytes, c.samples),
        c.ok)
        << c.channels << " " << c.rate << " " << c.format << " " << c.bytes
        << " " << c.samples;
  }
}

TEST(WavHeaderTest, ChunksAreFoundAndSkipped) {
  // "fmt " after another chunk, a LIST chunk between "fmt " and "data", and
  // a fmt size of 18 with an empty extension.
  std::vector<uint8_t> plain = Header(2, 16000, 8);
  std::vector<uint8_t> b(plain.begin(), plain.begin() + 12);
  const uint8_t junk[] = {'J', 'U', 'N', 'K', 2, 0, 0, 0, 9, 9};
  b.insert(b.end(), junk, junk + sizeof(junk));
  b.insert(b.end(), plain.begin() + 12, plain.begin() + 20);
  Put(&b, b.size() - 4, 18, 4);
  b.insert(b.end(), plain.begin() + 20, plain.begin() + 36);
  b.push_back(0);
  b.push_back(0);
  const uint8_t list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  b.insert(b.end(), list, list + sizeof(list));
  b.insert(b.end(), plain.begin() + 36, plain.end());
  Put(&b, 4, static_cast<uint32_t>(b.size() - 8), 4);
  MemoryWav source(b);
  size_t channels = 0, bytes = 0, samples = 0;
  int rate = 0, format = 0;
  ASSERT_TRUE(
      ReadWavHeader(&source, &channels, &rate, &format, &bytes, &samples));
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(rate, 16000);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(samples, 8u);
  EXPECT_EQ(source.position(), b.size() - 16);
}

TEST(WavHeaderTest, BadHeadersLeaveTheReaderEmpty) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* header_line;  // ReadWavHeader's own error line, if any
  };
  const std::vector<uint8_t> good = Header(1, 8000, 4);
  auto with = [&](size_t at, uint32_t value, int octets) {
    std::vector<uint8_t> b = good;
    Put(&b, at, value, octets);
    return b;
  };
  std::vector<uint8_t> data_first(good.begin(), good.begin() + 12);
  data_first.insert(data_first.end(), good.begin() + 36, good.end());
  data_first.insert(data_first.end(), good.begin() + 12, good.begin() + 36);
  std::vector<uint8_t> no_data(good.begin(), good.begin() + 36);
  no_data.push_back('x');  // not at the end after the format data
  std::vector<uint8_t> fmt_last(good.begin(), good.begin() + 36);
  const Case cases[] = {
      {"empty", {}, nullptr},
      {"truncated riff", std::vector<uint8_t>(good.begin(), good.begin() + 10),
       nullptr},
      {"not riff", with(0, 0x46464952 + 1, 4), nullptr},
      {"not wave", with(8, 0x45564158, 4), nullptr},
      {"no fmt", std::vector<uint8_t>(good.begin(), good.begin() + 12),
       "Cannot find 'fmt ' chunk"},
      {"fmt size 20", with(16, 20, 4), "Cannot read 'fmt ' chunk"},
      {"fmt size 18 with extension", with(16, 18, 4),
       "Cannot read 'fmt ' chunk"},
      {"fmt cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30),
       "Cannot read 'fmt ' chunk"},
      {"fmt at the end", fmt_last, "Cannot find 'data' chunk"},
      {"data before fmt", data_first, "Cannot find 'data' chunk"},
      {"no data", no_data, "Cannot find 'data' chunk"},
      {"24-bit samples", with(34, 24, 2), nullptr},
      {"4-bit samples", with(34, 4, 2), nullptr},
      {"octet rate", with(28, 16001, 4), nullptr},
      {"block align", with(32, 4, 2), nullptr},
      {"riff size too small", with(4, 36 + 7, 4), nullptr},
      {"no channels", with(22, 0, 2), nullptr},
      {"huge data size", with(40, 0xFFFFFFFF, 4), nullptr},
      {"rate beyond int", with(24, 0x80000000, 4), nullptr},
      {"float format of 2 octets", with(20, 3, 2), nullptr},
      {"huge skipped chunk",
       [&] {
         std::vector<uint8_t> b(good.begin(), good.begin() + 12);
         const uint8_t big[] = {'b', 'i', 'g', ' ', 0xff, 0xff, 0xff, 0x7f};
         b.insert(b.end(), big, big + 8);
         b.insert(b.end(), good.begin() + 12, good.end());
         return b;
       }(),
       "Cannot find 'fmt ' chunk"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryWav source(c.bytes);
    size_t channels = 0, bytes = 0, samples = 0;
    int rate = 0, format = 0;
    VoiceLogCapture log;
    EXPECT_FALSE(
        ReadWavHeader(&source, &channels, &rate, &format, &bytes, &samples));
    EXPECT_LE(source.position(), c.bytes.size());
    EXPECT_EQ(log.lines().size(), c.header_line != nullptr ? 1u : 0u);
    if (c.header_line != nullptr) {
      EXPECT_EQ(log.Count(kVoiceLogError, c.header_line), 1u);
    }

    const std::string path = dir.File("bad.wav");
    WriteAll(path, c.bytes);
    log.Clear();
    WavReader reader(path);
    EXPECT_FALSE(reader.is_valid());
    EXPECT_EQ(reader.num_samples(), 0u);
    int16_t out[8];
    EXPECT_EQ(reader.ReadInt16Samples(8, out), 0u);
    EXPECT_EQ(log.Count(kVoiceLogError, kFatalLogPrefix), 1u);
  }
}

TEST(WavReaderTest, ReadsFilesMadeBySoxAndFfmpeg) {
  TempDir dir;
  struct Case {
    const char* tool;
    std::string make;  // writes in.wav
    std::string raw;   // writes the same samples as raw s16le to in.raw
  };
  const std::string in = dir.File("in.wav"), raw = dir.File("in.raw");
  const Case cases[] = {
      {"sox",
       "sox -n -r 16000 -c 2 -b 16 '" + in +
           "' synth 0.25 sine 440 sine 1000 gain -3",
       "sox '" + in + "' -t raw '" + raw + "'"},
      {"ffmpeg",
       "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
       "'sine=frequency=300:sample_rate=44100:duration=0.2' -ac 1 "
       "-c:a pcm_s16le '" +
           in + "'",
       "ffmpeg -nostdin -loglevel error -y -i '" + in + "' -f s16le '" + raw +
           "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    int status = 0;
    std::string out = RunTool(c.make, &status);
    ASSERT_EQ(status, 0) << out << " (" << c.tool
                         << " comes with its Debian package)";
    out = RunTool(c.raw, &status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<uint8_t> file = ReadAll(in);
    if (std::string(c.tool) == "ffmpeg") {
      // ffmpeg puts a LIST chunk between "fmt " and "data".
      const std::string text(file.begin(), file.end());
      EXPECT_EQ(text.find("LIST"), 36u);
    }
    const std::vector<uint8_t> pcm = ReadAll(raw);
    ASSERT_GT(pcm.size(), 1000u);
    WavReader reader(in);
    ASSERT_TRUE(reader.is_valid());
    EXPECT_EQ(reader.num_samples(), pcm.size() / 2);
    std::vector<float> got(reader.num_samples() + 10);
    EXPECT_EQ(reader.ReadFloatSamples(got.size(), got.data()), pcm.size() / 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
      const int16_t expected =
          static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
      ASSERT_EQ(got[i], static_cast<float>(expected)) << i;
    }
  }
}

TEST(WavReaderTest, FileShorterThanItsDataChunk) {
  TempDir dir;
  std::vector<uint8_t> b = Header(1, 8000, 100);
  b.resize(44 + 20);  // 10 of the 100 samples
  const std::string path = dir.File("short.wav");
  WriteAll(path, b);
  WavReader reader(path);
  ASSERT_TRUE(reader.is_valid());
  EXPECT_EQ(reader.num_samples(), 100u);
  std::vector<int16_t> out(100);
  EXPECT_EQ(reader.ReadInt16Samples(100, out.data()), 10u);
  EXPECT_EQ(reader.ReadInt16Samples(100, out.data()), 0u);
  EXPECT_EQ(reader.num_samples_remaining(), 0u);
}

TEST(WavReaderTest, InvalidDescriptor) {
  VoiceLogCapture log;
  WavReader reader(-1);
  EXPECT_FALSE(reader.is_valid());
  EXPECT_EQ(log.Count(kVoiceLogError, "file != rtc::kInvalidPlatformFileValue"),
            1u);
  WavReader missing(std::string("/nonexistent-folder/none.wav"));
  EXPECT_FALSE(missing.is_valid());
}

}  // namespace
}  // namespace nimbra
