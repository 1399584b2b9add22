#include "voice/preprocess/vexo_voice_engine_factory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/media/nbr_resource_dirs.h"
#include "tests/support/temp_dir.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

using voice_log_test::VoiceLogCapture;

TEST(VexoVoiceEngineFactoryTest, CreatesThePreProcessor) {
  std::unique_ptr<VoicePreProcessor> prep =
      VexoVoiceEngineFactory::create_voice_pre_processor();
  ASSERT_NE(prep, nullptr);
  EXPECT_NE(dynamic_cast<VXDefaultPreProcessImpl*>(prep.get()), nullptr);
  EXPECT_EQ(prep->prep_initialize(), 0);
}

TEST(VexoVoiceEngineFactoryTest, LogHandlerSlot) {
  VoiceLogCapture capture;  // restores the slot afterwards
  EXPECT_EQ(VexoVoiceEngineFactory::SetVoiceLogHandler(nullptr), 0);
  EXPECT_EQ(*nimbra::GetVoiceLogHandler(), nullptr);
  VoiceAudioData bad;
  EXPECT_EQ(
      VexoVoiceEngineFactory::data_deinterleave_to_audio_frame(nullptr, &bad),
      24);
  EXPECT_TRUE(capture.lines().empty());  // silenced
}

TEST(VexoVoiceEngineFactoryTest, RecordValidity) {
  int16_t storage[4097 * 2] = {};
  const int16_t source[6] = {1, 4, 2, 5, 3, 6};
  const struct {
    const char* name;
    int32_t rate, sample_size, channels, length;
    bool with_data;
    int32_t result;
  } kCases[] = {
      {"good", 16000, 2, 2, 12, true, 0},
      {"sample size 3", 16000, 3, 2, 12, true, 24},
      {"4097 samples", 16000, 2, 1, 4097 * 2, true, 24},
      {"4096 samples", 16000, 2, 1, 4096 * 2, true, 0},
      {"no channels", 16000, 2, 0, 12, true, 24},
      {"no rate", 0, 2, 2, 12, true, 24},
      {"no length", 16000, 2, 2, 0, true, 24},
      {"no data", 16000, 2, 2, 12, false, 24},
  };
  for (const auto& c : kCases) {
    VoiceLogCapture log;
    VoiceAudioData record;
    record.rate = c.rate;
    record.sample_size = c.sample_size;
    record.channels = c.channels;
    record.length = c.length;
    record.data = c.with_data ? storage : nullptr;
    std::vector<int16_t> big(4097, 0);
    const void* in = c.length > 12 ? static_cast<const void*>(big.data())
                                   : static_cast<const void*>(source);
    EXPECT_EQ(
        VexoVoiceEngineFactory::data_deinterleave_to_audio_frame(in, &record),
        c.result)
        << c.name;
    EXPECT_EQ(log.Count(4, "audio frame is not valid"), c.result ? 1u : 0u)
        << c.name;
  }
}

TEST(VexoVoiceEngineFactoryTest, InterleaveRoundTrip) {
  int16_t planar[6] = {1, 2, 3, 4, 5, 6};
  VoiceAudioData record{16000, 2, 2, 12, planar};
  int16_t interleaved[6] = {};
  ASSERT_EQ(VexoVoiceEngineFactory::audio_frame_interleave_to_data(&record,
                                                                   interleaved),
            0);
  const int16_t want[6] = {1, 4, 2, 5, 3, 6};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(interleaved[i], want[i]);
  int16_t back[6] = {};
  record.data = back;
  ASSERT_EQ(VexoVoiceEngineFactory::data_deinterleave_to_audio_frame(
                interleaved, &record),
            0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(back[i], i + 1);

  int16_t in_place[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(VexoVoiceEnvironment::interleave_data_in_place(in_place, 2, 3, 2),
            0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(in_place[i], want[i]);
  ASSERT_EQ(VexoVoiceEnvironment::deinterleave_data_in_place(in_place, 2, 3, 2),
            0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(in_place[i], i + 1);
}

TEST(VexoVoiceEngineFactoryTest, InPlaceChecks) {
  int16_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    int32_t channels, frames, size, result;
    const char* line;
  } kCases[] = {
      {0, 3, 2, 21, "channel num 0 error"},
      {2, 0, 2, 23, "frame length 0 error"},
      {2, 3, 0, 22, "sample size 0 error"},
      {0, 0, 0, 21, "channel num 0 error"},  // channels are checked first
      {2, 2049, 2, 0, nullptr},  // above the 8192 octets of a fixed scratch
      {2, 1 << 25, 2, 22, "exceeds the scratch"},  // 128 MiB
  };
  for (const auto& c : kCases) {
    VoiceLogCapture log;
    std::vector<int16_t> buffer(c.result == 0 ? c.channels * c.frames : 8);
    EXPECT_EQ(VexoVoiceEnvironment::interleave_data_in_place(
                  buffer.data(), c.channels, c.frames, c.size),
              c.result);
    if (c.line != nullptr) {
      EXPECT_EQ(log.Count(4, c.line), 1u) << c.line;
    }
  }
  // One channel: nothing moves.
  EXPECT_EQ(VexoVoiceEnvironment::interleave_data_in_place(data, 1, 8, 2), 0);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(data[i], i + 1);
}

TEST(VexoVoiceEngineFactoryTest, SampleConversions) {
  const struct {
    double in;
    int16_t out;
  } kCases[] = {{1.0, 32767},   {-1.0, -32767}, {0.5, 16383}, {2.0, 32767},
                {-3.0, -32767}, {-0.5, -16383}, {NAN, 32767}};
  for (const auto& c : kCases)
    EXPECT_EQ(VoiceFloatToInt16(c.in), c.out) << c.in;

  float floats[3] = {1.0f, -1.0f, 0.5f};
  VoiceAudioData record{16000, 4, 1, 12, floats};
  int16_t ints[3] = {};
  ASSERT_EQ(voice_audio_data_to_int16(&record, ints), 0);
  EXPECT_EQ(ints[0], 32767);
  EXPECT_EQ(ints[1], -32767);
  EXPECT_EQ(ints[2], 16383);
  const int16_t source[3] = {32767, -32767, 0};
  ASSERT_EQ(voice_audio_data_from_int16(&record, source), 0);
  EXPECT_FLOAT_EQ(floats[0], 1.0f);
  EXPECT_FLOAT_EQ(floats[1], -1.0f);
  double doubles[3] = {0.25, -0.25, 1.5};
  VoiceAudioData wide{16000, 8, 1, 24, doubles};
  float out[3] = {};
  ASSERT_EQ(voice_audio_data_to_buffer(&wide, kVoiceBufferFloat, out), 0);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_EQ(voice_audio_data_to_buffer(&wide, 3, out), 22);
  VoiceAudioData odd{16000, 3, 1, 6, doubles};
  EXPECT_EQ(voice_audio_data_to_int16(&odd, ints), 22);
  EXPECT_EQ(voice_audio_data_from_float(&odd, out), 22);
}

TEST(ModelPathGetterTest, WithAndWithoutTheFolder) {
  std::string base_template_buffer =
      vexo_test::TempRoot() + "/model_path_getter_XXXXXX";
  char* base_template = base_template_buffer.data();
  const char* made = mkdtemp(base_template);
  ASSERT_NE(made, nullptr);
  const std::string base = std::string(made) + "/";
  const std::string saved = ResourceBaseDir();
  SetResourceBaseDir(base);
  EXPECT_EQ(ModelPathGetter::getRTCSDK_RESPath(), "");
  const std::string folder = base + "RTCSDK_RES";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(ModelPathGetter::getRTCSDK_RESPath(), folder);
  std::vector<std::string> paths{"first"};
  ModelPathGetter::AppendRTCSDK_RESPath(&paths);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1], folder);
  // The factory finds no weight files there and still makes a processor.
  EXPECT_NE(VexoVoiceEngineFactory::create_voice_pre_processor(), nullptr);
  SetResourceBaseDir(saved);
  rmdir(folder.c_str());
  rmdir(made);
}

}  // namespace
}  // namespace nbr
