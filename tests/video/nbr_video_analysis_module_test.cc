#include "video/nbr_video_analysis_module.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "tests/video/quality_analysis_fixture.h"
#include "video/nbr_video_gear_analysis_adapter.h"
#include "video/nbr_video_quality_analysis.h"
#include "video/nbr_video_screen_auto_analysis.h"
#include "video/nbr_video_screen_quality_analysis.h"

namespace nbr {
namespace nbr_video_analysis_module_test {

using quality_analysis_fixture::LayerConfig;
using quality_analysis_fixture::SendPipeline;

TEST(NBRVideoAnalysisModuleTest, BindingFindsThePipelineRecords) {
  SendPipeline p;
  NBRVideoAnalysisBinding binding;
  ASSERT_TRUE(BindVideoAnalysis(p.node, "test", &binding));
  EXPECT_TRUE(binding.bound());
  EXPECT_EQ(quality_analysis_fixture::kPipelineId, binding.pipeline_id);
  EXPECT_EQ(&p.context, binding.context);
  EXPECT_EQ(&p.context.video_settings(), binding.config);
  EXPECT_EQ(p.send(), binding.send_context);
  EXPECT_EQ(p.stats(), binding.statistics);
}

TEST(NBRVideoAnalysisModuleTest, MissingRecordsRefuseInit) {
  // No send context or statistics registered for the pipeline's id.
  SendPipeline p(1, /*with_records=*/false);
  NBRVideoAnalysisBinding binding;
  binding.pipeline_id = 5;
  EXPECT_FALSE(BindVideoAnalysis(p.node, "test", &binding));
  EXPECT_FALSE(binding.bound());
  EXPECT_EQ(0, binding.pipeline_id);

  const std::vector<EncoderConfig> layers = {
      LayerConfig(1280, 720, 2000000, 15)};
  NBRVideoQualityAnalysis quality(p.node);
  EXPECT_FALSE(quality.Init(layers));
  NBRVideoScreenQualityAnalysis screen(p.node);
  EXPECT_FALSE(screen.Init(layers));
  NBRVideoScreenAutoAnalysis screen_auto(p.node);
  EXPECT_FALSE(screen_auto.Init());
  NBRVideoGearAnalysisAdapter gear(p.node);
  EXPECT_FALSE(gear.Init(layers));
  // Without a binding nothing is analysed.
  auto frame = p.Frame(64, 36);
  EXPECT_FALSE(quality.AnalyzeAndProcess(frame.get()));
  EXPECT_FALSE(screen.AnalyzeAndProcess(frame.get()));
}

TEST(NBRVideoAnalysisModuleTest, NodeOutsideAPipelineIsRefused) {
  NBRVideoPreAnalysisNode node(nullptr, VideoPreAnalysisParams());
  NBRVideoAnalysisBinding binding;
  EXPECT_FALSE(BindVideoAnalysis(&node, "test", &binding));
  EXPECT_FALSE(BindVideoAnalysis(nullptr, "test", &binding));
  NBRVideoScreenQualityAnalysis without_node(nullptr);
  EXPECT_FALSE(without_node.Init({}));
}

// Equality compares every field but the layer index; the optional octets
// are equal when both are absent or both present with equal values.
TEST(NBRVideoAnalysisModuleTest, LayerEncodeConfigEquality) {
  const VideoLayerEncodeConfig base = LayerConfig(640, 360, 500000, 15);
  struct Case {
    const char* name;
    void (*change)(VideoLayerEncodeConfig*);
    bool equal;
  } cases[] = {
      {"layer index only", [](VideoLayerEncodeConfig* c) { c->layer_id = 3; },
       true},
      {"width", [](VideoLayerEncodeConfig* c) { c->width = 642; }, false},
      {"min bitrate", [](VideoLayerEncodeConfig* c) { c->min_bitrate = 1; },
       false},
      {"default min qp",
       [](VideoLayerEncodeConfig* c) { c->default_min_qp += 1; }, false},
      {"default max qp",
       [](VideoLayerEncodeConfig* c) { c->default_max_qp += 1; }, false},
      {"mirrored value",
       [](VideoLayerEncodeConfig* c) { c->mirrored_value = 7; }, false},
      {"quality off", [](VideoLayerEncodeConfig* c) { c->quality_off = 1; },
       false},
      {"seed present",
       [](VideoLayerEncodeConfig* c) { c->implementation_seed = 1; }, false},
      {"seed present as 0",
       [](VideoLayerEncodeConfig* c) { c->implementation_seed = 0; }, false},
      {"codec preference",
       [](VideoLayerEncodeConfig* c) { c->codec_preference = 2; }, false},
  };
  for (const Case& c : cases) {
    VideoLayerEncodeConfig other = base;
    c.change(&other);
    EXPECT_EQ(c.equal, base == other) << c.name;
    EXPECT_EQ(!c.equal, base != other) << c.name;
  }
  VideoLayerEncodeConfig a = base;
  VideoLayerEncodeConfig b = base;
  a.implementation_preference = 2;
  b.implementation_preference = 2;
  EXPECT_EQ(a, b);
  b.implementation_preference = 1;
  EXPECT_NE(a, b);
}

}  // namespace nbr_video_analysis_module_test
}  // namespace nbr
