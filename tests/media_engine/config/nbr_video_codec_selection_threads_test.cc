// The engine configuration rewrites the video settings (the codec selection
// switches, the room codec and its change marker) on the thread that
// receives a configuration text, under the global configuration's lock,
// while the codec analysis of a running send pipeline reads them on the
// capture thread. Run under ThreadSanitizer, this test reports any read of
// the analysis outside that lock.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/video/quality_analysis_fixture.h"
#include "video/nbr_video_codec_analysis.h"

namespace nbr {
namespace nbr_video_codec_selection_threads_test {

using quality_analysis_fixture::LayerConfig;
using quality_analysis_fixture::SendPipeline;

// Two texts that differ in the room codec (each apply raises the change
// marker) and in the selection settings.
constexpr char kH264Text[] =
    R"({"targetCodec":"H264","engine_videocodec":{
        "dynamic_codec_selection":true,"encoder_failure_tracking":true,
        "vexovc1scc_temporal_layer_num":2}})";
constexpr char kVexoVc1Text[] =
    R"({"targetCodec":"VexoVC1","engine_videocodec":{
        "dynamic_codec_selection":true,"encoder_failure_tracking":false,
        "vexovc1scc_temporal_layer_num":3}})";

TEST(NBRVideoCodecSelectionThreadsTest,
     ConfigurationAppliesWhileTheCodecAnalysisSelects) {
  SendPipeline f;
  f.SetLayers({LayerConfig(1280, 720, 2000000, 30)});
  NBREngineConfigure h264;
  NBREngineConfigure vexovc1;
  ASSERT_EQ(0, h264.Parse(kH264Text));
  ASSERT_EQ(0, vexovc1.Parse(kVexoVc1Text));
  h264.ApplyToGlobalConfig(&f.context);

  NBRVideoCodecAnalysis analysis(f.node, VideoPreAnalysisParams());
  ASSERT_TRUE(analysis.Init({}));
  std::atomic<bool> stop{false};
  std::atomic<int> applied{0};
  std::thread configuring([&] {
    do {
      const NBREngineConfigure& text = applied.load() % 2 ? h264 : vexovc1;
      text.ApplyToGlobalConfig(&f.context);
      applied.fetch_add(1);
      std::this_thread::yield();
    } while (!stop.load());
  });
  for (int i = 0; i < 300; ++i) {
    if (i % 100 == 99) {
      ASSERT_TRUE(analysis.Init({}));
    }
    auto frame = f.Frame(1280, 720);
    ASSERT_TRUE(analysis.AnalyzeAndProcess(frame.get()));
    if (i % 50 == 0) {
      ASSERT_TRUE(analysis.ReAnalysis());
    }
  }
  stop.store(true);
  configuring.join();
  EXPECT_GE(applied.load(), 1);
  // The analysis still answers with a choice for its layer.
  EXPECT_EQ(1u, analysis.LayerCount());
}

}  // namespace nbr_video_codec_selection_threads_test
}  // namespace nbr
