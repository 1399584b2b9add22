#include "audio/engine/vae_audio_wave_file_writer.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

// The header as python3's wave module reads it: "rate channels width
// frames", or "" when the module cannot read the file.
std::string ReadWithPythonWave(const std::string& file) {
  const std::string command =
      "python3 -c 'import sys,wave; w=wave.open(sys.argv[1]); "
      "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), "
      "w.getnframes())' '" +
      file + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "popen failed";
  std::string out;
  char chunk[256];
  while (fgets(chunk, sizeof(chunk), pipe))
    out += chunk;
  pclose(pipe);
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

long FileSize(const std::string& file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

class WaveWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_template_buffer =
        vexo_test::TempRoot() + "/vae_wave_XXXXXX";
    char* dir_template = dir_template_buffer.data();
    ASSERT_NE(nullptr, mkdtemp(dir_template));
    dir_ = std::string(dir_template) + "/";
    ASSERT_EQ(0, system("python3 -c 'import wave'"))
        << "python3 with its wave module is needed to read the files back";
  }
  void TearDown() override {
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }

  static nimbra::FixedAudioFrame Frame(int rate,
                                       int channels,
                                       int ms,
                                       int16_t value) {
    const size_t per_channel = static_cast<size_t>(rate * ms / 1000);
    std::vector<int16_t> samples(per_channel * channels, value);
    nimbra::FixedAudioFrame frame;
    EXPECT_TRUE(frame.UpdateFrame(0, samples.data(), per_channel, rate, 0, 0,
                                  static_cast<size_t>(channels)));
    return frame;
  }

  static AudioWaveFilesWriterFactory Factory() {
    return [](const std::string& name, int rate, int channels, int bytes) {
      return std::make_shared<AudioWaveFilesWriter>(name, rate, channels,
                                                    bytes);
    };
  }

  std::string dir_;
};

TEST_F(WaveWriterTest, BuffersTwentyTenMillisecondFramesThenFlushes) {
  const std::string file = dir_ + "flush.wav";
  {
    AudioWaveFilesWriter writer(file, 48000, 1, 0);
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(960, writer.write(Frame(48000, 1, 10, 100)));
    EXPECT_EQ(44, FileSize(file));  // 19200 octets fill the buffer exactly.
    EXPECT_EQ(960, writer.write(Frame(48000, 1, 10, 100)));
    EXPECT_EQ(44 + 19200, FileSize(file));
    EXPECT_EQ(960, writer.write(Frame(48000, 1, 10, 100)));
  }
  EXPECT_EQ(44 + 22 * 960, FileSize(file));
  EXPECT_EQ("48000 1 2 10560", ReadWithPythonWave(file));
}

TEST_F(WaveWriterTest, RefusesAFrameLongerThanTheBuffer) {
  const std::string file = dir_ + "long.wav";
  AudioWaveFilesWriter writer(file, 16000, 1, 2);
  // 200 ms at 16 kHz fills the buffer; 20 ms more does not fit.
  EXPECT_EQ(6400, writer.write(Frame(16000, 1, 200, 1)));
  EXPECT_EQ(0, writer.write(Frame(16000, 2, 110, 1)));
}

TEST_F(WaveWriterTest, HeaderCarriesTheFramesFormatAndIsOwnerOnly) {
  const std::string file = dir_ + "stereo.wav";
  {
    AudioWaveFilesWriter writer(file, 48000, 1, 2);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(1764, writer.write(Frame(44100, 2, 10, -7)));
  }
  EXPECT_EQ("44100 2 2 2205", ReadWithPythonWave(file));
  struct stat st;
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(WaveWriterTest, CompositeNamesFilesPerStream) {
  {
    AudioWaveFilesWriterComposite composite(Factory(), dir_, "tag");
    EXPECT_EQ(dir_ + "tag.wav", composite.file_name(""));
    EXPECT_EQ("", composite.file_name("mic"));
    EXPECT_EQ(960, composite.write_to_file(Frame(48000, 1, 10, 5), "mic"));
    EXPECT_EQ(1920, composite.write_to_file(Frame(48000, 2, 10, 5), ""));
    EXPECT_EQ(dir_ + "tag_mic.wav", composite.file_name("mic"));
  }
  EXPECT_EQ("48000 1 2 480", ReadWithPythonWave(dir_ + "tag_mic.wav"));
  EXPECT_EQ("48000 2 2 480", ReadWithPythonWave(dir_ + "tag.wav"));

  AudioWaveFilesWriterComposite without_factory(nullptr, dir_, "none");
  EXPECT_EQ(0, without_factory.write_to_file(Frame(48000, 1, 10, 5), "mic"));
  EXPECT_EQ("", without_factory.file_name(""));
}

TEST_F(WaveWriterTest, FormatChangeContinuesInANewFileWithATrueHeader) {
  {
    AudioWaveFilesWriterComposite composite(Factory(), dir_, "t");
    EXPECT_EQ(960, composite.write_to_file(Frame(48000, 1, 10, 1), "s"));
    EXPECT_EQ(960, composite.write_to_file(Frame(48000, 1, 10, 1), "s"));
    EXPECT_EQ(640, composite.write_to_file(Frame(16000, 2, 10, 2), "s"));
    EXPECT_EQ(dir_ + "t_s_2.wav", composite.file_name("s"));
    EXPECT_EQ(960, composite.write_to_file(Frame(48000, 1, 10, 3), "s"));
    EXPECT_EQ(dir_ + "t_s_3.wav", composite.file_name("s"));
  }
  EXPECT_EQ("48000 1 2 960", ReadWithPythonWave(dir_ + "t_s.wav"));
  EXPECT_EQ("16000 2 2 160", ReadWithPythonWave(dir_ + "t_s_2.wav"));
  EXPECT_EQ("48000 1 2 480", ReadWithPythonWave(dir_ + "t_s_3.wav"));
}

struct PlainNameCase {
  const char* name;
  const char* plain;
};

class PlainFileNameTest : public ::testing::TestWithParam<PlainNameCase> {};

TEST_P(PlainFileNameTest, KeepsFilesInTheDumpDirectory) {
  EXPECT_EQ(GetParam().plain, vae_plain_file_name(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Names,
                         PlainFileNameTest,
                         ::testing::Values(PlainNameCase{"mic", "mic"},
                                           PlainNameCase{"../../etc/passwd",
                                                         "____etc_passwd"},
                                           PlainNameCase{"a\\b", "a_b"},
                                           PlainNameCase{"x\ny\x7f", "x_y_"},
                                           PlainNameCase{"v1.2", "v1.2"},
                                           PlainNameCase{"...", "_."}));

TEST_F(WaveWriterTest, StreamNameCannotLeaveTheDirectory) {
  AudioWaveFilesWriterComposite composite(Factory(), dir_, "t");
  EXPECT_EQ(960,
            composite.write_to_file(Frame(48000, 1, 10, 1), "../../escape"));
  EXPECT_EQ(dir_ + "t_____escape.wav", composite.file_name("../../escape"));
}

}  // namespace
}  // namespace vexo
