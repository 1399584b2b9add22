#include "video/encoder/nbr_video_encoder_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/video/encoder/log_capture.h"
#include "video/encoder/nbr_video_encode_node_factory.h"
#include "video/encoder/nbr_video_vtb_encoder.h"

namespace nbr {
namespace {

using encoder_test::LogCapture;

constexpr char kUnsupported[] =
    "trying to created unsupported encoder, returning null";

std::string NameOf(NBRVideoEncoder* encoder) {
  if (encoder == nullptr)
    return "null";
  VideoEncoderInfo info;
  encoder->GetEncoderInfo(&info);
  return info.implementation_name;
}

TEST(VideoEncoderFactoryTest, RoutesByCodecAndImplementation) {
  struct Case {
    uint32_t config;
    const char* expected;
    bool unsupported_logged;
  };
  using encoder_config_word::Make;
  const Case cases[] = {
      {kEncoderH264SwBaselineOpenH264, "OpenH264", false},
      {kEncoderH264SwHighOpenH264, "OpenH264", false},
      {kEncoderH264SwBaselineX264, "x264", false},
      // The software H.264 sub-factory declines other engines silently.
      {Make(0, 1, 2, 4), "null", false},
      {Make(0, 1, 2, 14), "null", false},
      // The hardware sub-factory has no encoder on this platform.
      {kEncoderH264HwHighVtb, "null", false},
      {kEncoderVexoVC1HwMainVtb, "null", false},
      // Empty software slots do not fall back to hardware.
      {Make(1, 1, 11, 4), "null", true},
      {Make(5, 1, 11, 4), "null", true},
      {Make(8, 1, 0, 14), "null", true},
      // vp9 in hardware reaches the hardware sub-factory, which declines
      // without a log line; in software it is unsupported.
      {Make(9, 2, 0, 14), "null", false},
      {Make(9, 1, 0, 14), "null", true},
      // Implementation 0 or 3 is unsupported for every codec.
      {Make(0, 0, 2, 2), "null", true},
      {Make(0, 3, 2, 2), "null", true},
      {Make(1, 0, 11, 5), "null", true},
      {Make(8, 3, 0, 14), "null", true},
  };
  NBRVideoEncoderFactory factory;
  for (const Case& c : cases) {
    LogCapture log;
    std::unique_ptr<NBRVideoEncoder> encoder = factory.create_encoder(c.config);
    EXPECT_EQ(NameOf(encoder.get()), c.expected) << std::hex << c.config;
    EXPECT_EQ(log.Count(kUnsupported), c.unsupported_logged ? 1 : 0)
        << std::hex << c.config;
  }
}

TEST(VideoEncoderFactoryTest, SupportedListIsBuiltOnceForTheProcess) {
  NBRVideoEncoderFactory first;
  const std::vector<uint32_t> expected = {kEncoderH264SwBaselineOpenH264,
                                          kEncoderH264SwHighOpenH264,
                                          kEncoderH264SwBaselineX264};
  EXPECT_EQ(first.supported_formats(), expected);
  NBRVideoEncoderFactory second;
  EXPECT_EQ(second.supported_formats(), expected);
  EXPECT_EQ(GetSupportedVideoEncoderConfigs(), expected);
  EXPECT_EQ(GetSupportedVideoEncoderConfigs(), expected);
  // The hardware sub-factory lists nothing here and says why.
  LogCapture log;
  NBRVtbEncoderFactory hardware;
  EXPECT_TRUE(hardware.supported_formats().empty());
  // The record names what this platform has, not another one's framework.
  EXPECT_EQ(log.Count("No hardware VexoVC1 encoder on this platform (Linux)"),
            1);
  EXPECT_EQ(log.Count("VideoToolBox"), 0);
  EXPECT_FALSE(VtbSupportsVexoVC1Encode());
}

TEST(VideoEncoderFactoryTest, CapabilityTableHoldsOneRecordPerEncoder) {
  NBRVideoEncoderFactory factory;
  const EncoderCapabilityTable& table =
      get_video_encoder_capabilities(&factory);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at(kEncoderH264SwBaselineOpenH264).implementation_name,
            "OpenH264");
  EXPECT_EQ(table.at(kEncoderH264SwHighOpenH264).max_temporal_layers, 4);
  EXPECT_EQ(table.at(kEncoderH264SwBaselineX264).implementation_name, "x264");
  // Later calls return the same table, whatever they pass.
  EXPECT_EQ(&get_video_encoder_capabilities(nullptr), &table);
  EXPECT_EQ(EncoderConfigWordHash()(0x050B0201), 0x01020B05u);
}

TEST(VideoEncoderFactoryTest, CapabilityKeysMatchByProfileAndEngine) {
  using encoder_config_word::Make;
  struct Case {
    uint32_t existing, config;
    bool match;
  };
  const Case cases[] = {
      {Make(0, 1, 2, 2), Make(0, 1, 2, 2), true},
      {Make(0, 1, 2, 2), Make(0, 1, 2, 14), true},  // any engine
      {Make(0, 1, 2, 14), Make(0, 1, 2, 3), true},  // existing any
      {Make(0, 1, 2, 2), Make(0, 1, 2, 3), false},
      {Make(0, 1, 2, 2), Make(0, 1, 5, 2), false},   // profile
      {Make(0, 1, 2, 2), Make(0, 2, 2, 2), false},   // implementation
      {Make(0, 1, 2, 2), Make(1, 1, 2, 2), false},   // codec
      {Make(0, 1, 2, 2), Make(0, 0, 2, 2), false},   // no implementation
      {Make(0, 1, 2, 2), Make(0, 1, 2, 0), false},   // no engine
      {Make(0, 1, 2, 0), Make(0, 1, 2, 14), false},  // existing no engine
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncoderConfigMatches(c.existing, c.config), c.match)
        << std::hex << c.existing << " " << c.config;
  }
}

TEST(VtbEncoderRegistryTest, TracksLiveEncoders) {
  const auto* a = reinterpret_cast<const NBRVideoEncoder*>(0x1000);
  const auto* b = reinterpret_cast<const NBRVideoEncoder*>(0x2000);
  EXPECT_FALSE(is_vtb_encoder_alive(a));
  register_vtb_encoder(a);
  register_vtb_encoder(b);
  EXPECT_TRUE(is_vtb_encoder_alive(a));
  unregister_vtb_encoder(a);
  EXPECT_FALSE(is_vtb_encoder_alive(a));
  EXPECT_TRUE(is_vtb_encoder_alive(b));
  unregister_vtb_encoder(b);
}

}  // namespace
}  // namespace nbr
