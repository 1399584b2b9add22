#include "video/quality/nbr_codec_candidate_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_engine/context/nbr_global_config.h"

namespace nbr {
namespace codec_candidate_list_test {

const VideoCodecConfig kOpenH264 = MakeVideoCodecConfig(0, 1, 2, 2);
const VideoCodecConfig kVtbH264 = MakeVideoCodecConfig(0, 2, 2, 5);
const VideoCodecConfig kVc1Sw = MakeVideoCodecConfig(1, 1, 11, 11);
const VideoCodecConfig kVc1Vtb = MakeVideoCodecConfig(1, 2, 11, 5);

EncoderChoice C(uint8_t codec,
                uint8_t impl,
                uint8_t profile,
                uint8_t engine,
                int32_t preset) {
  EncoderChoice choice;
  choice.config = MakeVideoCodecConfig(codec, impl, profile, engine);
  choice.preset = preset;
  return choice;
}

std::vector<std::string> Texts(const std::vector<EncoderChoice>& list) {
  std::vector<std::string> texts;
  for (const EncoderChoice& c : list)
    texts.push_back(EncoderChoiceText(c));
  return texts;
}

bool HasHardware(const std::vector<EncoderChoice>& list) {
  for (const EncoderChoice& c : list) {
    if (c.config.implementation == 2)
      return true;
  }
  return false;
}

struct Fixture {
  Fixture() {
    inputs.settings = &settings;
    inputs.supported = &supported;
  }
  CodecCandidateLayer Layer(uint32_t w, uint32_t h) const {
    CodecCandidateLayer layer;
    layer.state_width = w;
    layer.state_height = h;
    layer.config_width = w;
    layer.config_height = h;
    return layer;
  }
  std::vector<EncoderChoice> Camera(const CodecCandidateLayer& layer) {
    std::vector<EncoderChoice> out;
    BuildFullCameraCandidates(inputs, layer, &out);
    return out;
  }
  NBRVideoSettings settings;
  std::vector<VideoCodecConfig> supported;
  CodecCandidateInputs inputs;
};

TEST(CodecCandidateListTest, TablesHaveTheirSizesAndOrder) {
  EXPECT_EQ(18u, FullCameraBaseSet().size());
  ASSERT_EQ(35u, FullCameraMasterTable().size());
  EXPECT_EQ(C(1, 2, 11, 5, 1), FullCameraMasterTable().front());
  EXPECT_EQ(C(1, 1, 11, 11, 2), FullCameraMasterTable()[6]);
  EXPECT_EQ(C(0, 2, 5, 5, 1), FullCameraMasterTable()[20]);
  EXPECT_EQ(C(0, 1, 2, 3, 0), FullCameraMasterTable()[32]);
}

TEST(CodecCandidateListTest, SoftwareOnlyByDefault) {
  Fixture f;
  f.supported = {kOpenH264, kVtbH264};
  EXPECT_EQ((std::vector<std::string>{
                "H264_software_profile_baseline_OpenH264_medium",
                "H264_software_profile_baseline_OpenH264_fast"}),
            Texts(f.Camera(f.Layer(1280, 720))));
}

TEST(CodecCandidateListTest, HardwareEncodingPutsHighProfileHardwareFirst) {
  Fixture f;
  f.supported = {kOpenH264, kVtbH264};
  f.settings.codec_selection.hw_encoding = true;
  f.settings.hw_encode_min_dimension = 720;
  std::vector<EncoderChoice> list = f.Camera(f.Layer(1280, 720));
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(C(0, 2, 5, 5, 1), list[0]);
  EXPECT_EQ(C(0, 2, 2, 5, 1), list[1]);
  EXPECT_EQ(C(0, 1, 2, 2, 1), list[2]);

  f.settings.codec_selection.h264_hw_hp = false;
  list = f.Camera(f.Layer(1280, 720));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(C(0, 2, 2, 5, 1), list[0]);
}

// A layer below the hardware minimum gets no hardware candidate, in any
// list, unless the camera layer's configuration prefers hardware.
TEST(CodecCandidateListTest, SmallLayerGetsNoHardware) {
  Fixture f;
  f.supported = {kOpenH264, kVtbH264, kVc1Vtb,
                 MakeVideoCodecConfig(0, 2, 5, 5)};
  NBRCodecSelectionSettings& s = f.settings.codec_selection;
  s.hw_encoding = true;
  s.screen_h264_hw = true;
  s.screen_vexovc1_hw = true;
  s.screen_video_h264_hw = true;
  s.screen_video_vexovc1_hw = true;
  f.settings.hw_encode_min_dimension = 360;
  CodecCandidateLayer small = f.Layer(320, 180);
  small.implementation_recommendation = 2;

  std::vector<EncoderChoice> out;
  BuildScreenCastCandidates(f.inputs, small, &out);
  EXPECT_FALSE(HasHardware(out));
  out.clear();
  BuildScreenContentCandidates(f.inputs, small, &out);
  EXPECT_FALSE(HasHardware(out));
  out.clear();
  BuildScreenVideoCandidates(f.inputs, small, &out);
  EXPECT_FALSE(HasHardware(out));
  EXPECT_FALSE(HasHardware(f.Camera(small)));

  small.implementation_preference = 2;
  const std::vector<EncoderChoice> preferred = f.Camera(small);
  ASSERT_FALSE(preferred.empty());
  for (const EncoderChoice& c : preferred)
    EXPECT_EQ(2, c.config.implementation) << EncoderChoiceText(c);

  // At 640 x 360 the screen lists offer hardware again.
  out.clear();
  BuildScreenCastCandidates(f.inputs, f.Layer(640, 360), &out);
  EXPECT_TRUE(HasHardware(out));
}

// The room's camera codec decides what a VexoVC1 preference means.
TEST(CodecCandidateListTest, VexoVC1PreferenceFollowsTheRoomCodec) {
  Fixture f;
  f.supported = {kOpenH264, kVc1Sw};
  CodecCandidateLayer layer = f.Layer(1280, 720);
  layer.codec_preference = 1;
  struct Case {
    uint8_t room_codec;
    uint8_t expected_codec;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
    f.settings.video_codec_id = c.room_codec;
    const std::vector<EncoderChoice> list = f.Camera(layer);
    ASSERT_FALSE(list.empty());
    for (const EncoderChoice& e : list)
      EXPECT_EQ(c.expected_codec, e.config.codec_type) << EncoderChoiceText(e);
  }
  // A preference of 2 means none: both codecs, VexoVC1 first.
  layer.codec_preference = 2;
  const std::vector<EncoderChoice> both = f.Camera(layer);
  ASSERT_FALSE(both.empty());
  EXPECT_EQ(1, both.front().config.codec_type);
  EXPECT_EQ(0, both.back().config.codec_type);
}

TEST(CodecCandidateListTest, PriorityRowsOutsideThePixelRangeEmptyTheList) {
  Fixture f;
  f.supported = {kOpenH264};
  NBRCodecSelectionSettings& s = f.settings.codec_selection;
  s.dynamic_codec_params = true;
  NBRCodecPriorityRow row;
  row.codec = "any name";
  row.codec_preset = "kEncoderPresetMedium";
  row.min_pixels = 1;
  row.max_pixels = 640 * 360;
  s.codec_priority_list = {row};
  EXPECT_TRUE(f.Camera(f.Layer(1280, 720)).empty());
  // A covering row whose name stands for no encoder empties it too.
  s.codec_priority_list[0].max_pixels = 1920 * 1080;
  EXPECT_TRUE(f.Camera(f.Layer(1280, 720)).empty());
  // The rows apply only to source type 0, with the switch on.
  f.inputs.source_type = 2;
  EXPECT_EQ(2u, f.Camera(f.Layer(1280, 720)).size());
  f.inputs.source_type = 0;
  s.dynamic_codec_params = false;
  EXPECT_EQ(2u, f.Camera(f.Layer(1280, 720)).size());
}

TEST(CodecCandidateListTest, PresetFilterAppliesSlowestPresetsAndPixelCaps) {
  Fixture f;
  f.supported = {kOpenH264, kVc1Sw};
  f.settings.slow_max_pixels = 921600;
  std::vector<EncoderChoice> list = f.Camera(f.Layer(1920, 1080));
  EXPECT_EQ((std::vector<std::string>{
                "VexoVC1_software_vexovc1_profile_main_Vexovc1Enc_medium",
                "VexoVC1_software_vexovc1_profile_main_Vexovc1Enc_fast",
                "H264_software_profile_baseline_OpenH264_medium",
                "H264_software_profile_baseline_OpenH264_fast"}),
            Texts(list));
  // At 1280 x 720 the slow preset fits the cap.
  EXPECT_EQ(C(1, 1, 11, 11, 2), f.Camera(f.Layer(1280, 720)).front());

  f.settings.codec_selection.openh264_slowest_preset = kEncoderPresetFast;
  f.settings.codec_selection.vexovc1_slowest_preset = kEncoderPresetMedium;
  list = f.Camera(f.Layer(1280, 720));
  EXPECT_EQ((std::vector<std::string>{
                "VexoVC1_software_vexovc1_profile_main_Vexovc1Enc_medium",
                "VexoVC1_software_vexovc1_profile_main_Vexovc1Enc_fast",
                "H264_software_profile_baseline_OpenH264_fast"}),
            Texts(list));
}

TEST(CodecCandidateListTest, ScreenListsAndTheirSwitches) {
  Fixture f;
  f.supported = {kOpenH264, kVtbH264, kVc1Vtb,
                 MakeVideoCodecConfig(5, 1, 11, 12)};
  f.inputs.screen_content = true;
  CodecCandidateLayer layer = f.Layer(1920, 1080);

  // Screen cast: hardware by default, then OpenH264.
  std::vector<EncoderChoice> out;
  BuildScreenCastCandidates(f.inputs, layer, &out);
  EXPECT_EQ((std::vector<EncoderChoice>{C(1, 2, 11, 5, 1), C(0, 2, 2, 5, 1),
                                        C(0, 1, 2, 2, 1)}),
            out);

  // Screen content: hardware only when the layer's recommendation says so;
  // VexoVC1Scc when switched on; a codec preference of 0 keeps H.264.
  f.settings.codec_selection.screen_vexovc1scc = true;
  out.clear();
  BuildScreenContentCandidates(f.inputs, layer, &out);
  EXPECT_EQ((std::vector<EncoderChoice>{C(5, 1, 11, 12, 1), C(0, 1, 2, 2, 1)}),
            out);
  layer.implementation_recommendation = 2;
  out.clear();
  BuildScreenContentCandidates(f.inputs, layer, &out);
  // The supported filter does not compare profiles: the baseline
  // VideoToolbox encoder serves the high-profile candidate.
  EXPECT_EQ((std::vector<EncoderChoice>{C(0, 2, 5, 5, 1), C(1, 2, 11, 5, 1),
                                        C(5, 1, 11, 12, 1), C(0, 1, 2, 2, 1)}),
            out);
  layer.codec_preference = 0;
  out.clear();
  BuildScreenContentCandidates(f.inputs, layer, &out);
  EXPECT_EQ((std::vector<EncoderChoice>{C(0, 2, 5, 5, 1), C(0, 1, 2, 2, 1)}),
            out);

  // Screen video: software unless the hardware switches are on.
  out.clear();
  BuildScreenVideoCandidates(f.inputs, layer, &out);
  EXPECT_EQ((std::vector<EncoderChoice>{C(0, 1, 2, 2, 1)}), out);
  f.settings.codec_selection.h264_hw = true;
  out.clear();
  BuildScreenVideoCandidates(f.inputs, layer, &out);
  EXPECT_EQ((std::vector<EncoderChoice>{C(0, 2, 5, 5, 1), C(0, 1, 2, 2, 1)}),
            out);
}

TEST(CodecCandidateListTest, SupportedFilterMatchesEnginesLeniently) {
  struct Case {
    VideoCodecConfig candidate;
    VideoCodecConfig supported;
    bool kept;
  };
  const Case cases[] = {
      {kOpenH264, kOpenH264, true},
      // Profile is not compared.
      {MakeVideoCodecConfig(0, 1, 5, 2), kOpenH264, true},
      {kOpenH264, MakeVideoCodecConfig(0, 1, 2, 14), true},
      {MakeVideoCodecConfig(0, 1, 2, 14), kOpenH264, true},
      {MakeVideoCodecConfig(0, 1, 2, 14), MakeVideoCodecConfig(0, 1, 2, 0),
       false},
      {MakeVideoCodecConfig(0, 1, 2, 0), kOpenH264, false},
      {MakeVideoCodecConfig(0, 0, 2, 2), MakeVideoCodecConfig(0, 0, 2, 2),
       false},
      {kOpenH264, kVtbH264, false},
      {kOpenH264, MakeVideoCodecConfig(1, 1, 2, 2), false},
  };
  for (const Case& c : cases) {
    std::vector<EncoderChoice> list = {EncoderChoice{c.candidate, 1}};
    SupportedFilter(&list, {c.supported});
    EXPECT_EQ(c.kept, !list.empty())
        << VideoCodecConfigToString(c.candidate) << " by "
        << VideoCodecConfigToString(c.supported);
  }
}

TEST(EncoderChoiceTest, EqualityAndTexts) {
  EXPECT_EQ(C(0, 1, 2, 2, 1), C(0, 1, 2, 14, 1));
  EXPECT_NE(C(0, 1, 2, 2, 1), C(0, 1, 2, 2, 0));
  EXPECT_NE(C(0, 1, 2, 2, 1), C(0, 1, 5, 2, 1));
  EXPECT_NE(C(0, 0, 2, 2, 1), C(0, 0, 2, 2, 1));
  EXPECT_NE(C(0, 1, 2, 0, 1), C(0, 1, 2, 0, 1));
  EXPECT_EQ("<H264_software_profile_baseline_OpenH264,1>",
            EncoderChoiceShortText(C(0, 1, 2, 2, 1)));
  EXPECT_EQ("H264_software_profile_baseline_OpenH264_unknown",
            EncoderChoiceText(C(0, 1, 2, 2, 2)));
}

}  // namespace codec_candidate_list_test
}  // namespace nbr
