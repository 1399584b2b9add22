// The voice-effect presets through the effect core's graph handles: each
// preset text makes a context (identify 0), renders 480-sample blocks at
// 48 kHz through PeltraCoreProcess, and swaps to every other preset with
// property 1003 while blocks go on.
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "audio/nbr_audio_peltra_audio_effect_impl.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"
#include "gtest/gtest.h"

namespace nbr {
namespace {

float PresetContextSample(int64_t i) {
  return 0.3f *
         sinf(2.0f * 3.14159265f * 220.0f * static_cast<float>(i) / 48000.0f);
}

// One mono 480-sample block through the handle; its output.
std::vector<float> PresetContextBlock(peltra::PeltraCoreHandle handle,
                                      int64_t start,
                                      int32_t* result) {
  std::vector<float> in(480), out(480, 7.0f);
  for (int i = 0; i < 480; ++i) {
    in[i] = PresetContextSample(start + i);
  }
  float* in_pointer = in.data();
  float* out_pointer = out.data();
  peltra::PeltraCoreAudioBuffer in_buffer{1, 480, 0, &in_pointer};
  peltra::PeltraCoreAudioBuffer out_buffer{1, 480, 0, &out_pointer};
  peltra::PeltraCoreBlock in_block{peltra::kPeltraBlockBufferObject, 1,
                                   &in_buffer};
  peltra::PeltraCoreBlock out_block{peltra::kPeltraBlockBufferObject, 1,
                                    &out_buffer};
  *result = peltra::PeltraCoreProcess(handle, &in_block, &out_block);
  return out;
}

peltra::PeltraCoreHandle PresetContext(const std::string& text) {
  peltra::PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
  peltra::PeltraCoreHandle handle = nullptr;
  if (peltra::PeltraCoreCreateHandleByIdentify(
          &handle, peltra::kPeltraIdentifyGraph, &source) != 0) {
    return nullptr;
  }
  peltra::PeltraCorePrepareSettings format{48000, 480};
  peltra::PeltraCoreProperty property{peltra::kPeltraPropertyTypeFormat,
                                      peltra::kPeltraPropertyFormat, 0, &format,
                                      sizeof(format)};
  if (peltra::PeltraCoreSetPropertyById(handle, peltra::kPeltraPropertyFormat,
                                        &property) != 0) {
    peltra::PeltraCoreDestroyHandle(handle);
    return nullptr;
  }
  return handle;
}

TEST(PeltraPresetContextsTest, EveryPresetRendersThroughTheEffectCore) {
  const std::map<int32_t, std::string> presets =
      PeltraVoiceEffect::PresetTexts();
  ASSERT_EQ(presets.size(), 11u);
  for (const auto& [id, text] : presets) {
    SCOPED_TRACE("preset " + std::to_string(id));
    peltra::PeltraCoreHandle handle = PresetContext(text);
    ASSERT_NE(handle, nullptr);
    for (int block = 0; block < 5; ++block) {
      int32_t result = -1;
      const std::vector<float> out =
          PresetContextBlock(handle, block * 480, &result);
      ASSERT_EQ(result, 0) << "block " << block;
      for (int i = 0; i < 480; ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
        ASSERT_LT(fabsf(out[i]), 4.0f) << "sample " << i;
      }
    }
    EXPECT_EQ(peltra::PeltraCoreDestroyHandle(handle), 0);
  }
}

TEST(PeltraPresetContextsTest, PresetsSwapWhileBlocksGoOn) {
  const std::map<int32_t, std::string> presets =
      PeltraVoiceEffect::PresetTexts();
  peltra::PeltraCoreHandle handle = PresetContext(presets.begin()->second);
  ASSERT_NE(handle, nullptr);
  int64_t position = 0;
  for (const auto& [id, text] : presets) {
    SCOPED_TRACE("to preset " + std::to_string(id));
    peltra::PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
    peltra::PeltraCoreProperty swap{peltra::kPeltraPropertyTypeGraph,
                                    peltra::kPeltraPropertyGraph, 0, &source,
                                    sizeof(source)};
    ASSERT_EQ(peltra::PeltraCoreSetPropertyById(
                  handle, peltra::kPeltraPropertyGraph, &swap),
              0);
    // Half the cross-fade, then the next swap.
    for (int block = 0; block < 5; ++block) {
      int32_t result = -1;
      const std::vector<float> out =
          PresetContextBlock(handle, position, &result);
      position += 480;
      ASSERT_EQ(result, 0);
      ASSERT_TRUE(std::isfinite(out[479]));
    }
  }
  EXPECT_EQ(peltra::PeltraCoreDestroyHandle(handle), 0);
}

}  // namespace
}  // namespace nbr
