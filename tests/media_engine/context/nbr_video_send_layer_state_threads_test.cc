// The layer send states are shared between the quality analysis, which
// runs on the capture thread, and the encode nodes, which copy a layer's
// state once per frame and write its frame rate from the far end's
// feedback on the encode thread, both under the send context's
// layer_configs_mutex. Run under ThreadSanitizer, these tests report any
// access of the analysis outside that mutex.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/video/quality_analysis_fixture.h"
#include "video/nbr_video_codec_analysis.h"
#include "video/nbr_video_quality_analysis.h"

namespace nbr {
namespace nbr_video_send_layer_state_threads_test {

using quality_analysis_fixture::LayerConfig;
using quality_analysis_fixture::SendPipeline;

// What the encode node does per frame: copy the layer's state under the
// mutex, and now and then lower its frame rate as the far end's feedback
// does.
class EncodeThread {
 public:
  explicit EncodeThread(NBRVideoSendSubpipelineContext* send)
      : send_(send), thread_([this] { Run(); }) {}
  ~EncodeThread() { Stop(); }
  void Stop() {
    stop_.store(true);
    if (thread_.joinable())
      thread_.join();
  }
  int copies() const { return copies_.load(); }
  int torn_sizes() const { return torn_sizes_.load(); }

 private:
  void Run() {
    int i = 0;
    do {
      EncodeLayerConfig layer;
      {
        std::lock_guard<std::mutex> lock(send_->layer_configs_mutex);
        layer = send_->layer_configs[0];
        if (++i % 4 == 0)
          send_->layer_configs[0].frame_rate = 15 + i % 10;
      }
      // The size is written as a pair: a copy never sees one half of a
      // change.
      const bool whole = (layer.width == 1280 && layer.height == 720) ||
                         (layer.width == 640 && layer.height == 360);
      if (!whole)
        torn_sizes_.fetch_add(1);
      copies_.fetch_add(1);
      std::this_thread::yield();
    } while (!stop_.load());
  }

  NBRVideoSendSubpipelineContext* const send_;
  std::atomic<bool> stop_{false};
  std::atomic<int> copies_{0};
  std::atomic<int> torn_sizes_{0};
  std::thread thread_;
};

struct Fixture : SendPipeline {
  Fixture() {
    NBRVideoSettings& c = config();
    // The low-bitrate rule switches the layer between 1280 x 720 and
    // 640 x 360; the quality controllers are reset on each size change.
    c.enable_adapt = 1;
    c.low_bitrate = 300;
    c.origin_width = 1280;
    c.origin_height = 720;
    c.enc_width = 640;
    c.enc_height = 360;
    c.time_span = 200;
    c.has_codec_resolution_qp = true;
    layers = {LayerConfig(1280, 720, 2000000, 30)};
    SetLayers(layers);
    analysis = std::make_unique<NBRVideoQualityAnalysis>(node);
  }
  void SetTargetKbps(int32_t kbps) {
    std::lock_guard<std::mutex> lock(send()->layer_configs_mutex);
    state().target_bitrate = kbps * 1000;
  }
  int32_t Width() {
    std::lock_guard<std::mutex> lock(send()->layer_configs_mutex);
    return state().width;
  }
  std::vector<EncoderConfig> layers;
  std::unique_ptr<NBRVideoQualityAnalysis> analysis;
};

TEST(NBRVideoSendLayerStateThreadsTest,
     QualityAnalysisAndEncodeNodeShareTheLayerState) {
  Fixture f;
  EncodeThread encoder(f.send());
  ASSERT_TRUE(f.analysis->Init(f.layers));
  int switches = 0;
  int32_t last_width = f.Width();
  for (int i = 0; i < 300; ++i) {
    // Low and high phases of 500 ms: each lasts past the 200 ms span.
    f.SetTargetKbps((i / 15) % 2 == 0 ? 200 : 800);
    if (i % 100 == 99) {
      ASSERT_TRUE(f.analysis->Init(f.layers));
    }
    auto frame = f.Frame(1280, 720);
    ASSERT_TRUE(f.analysis->AnalyzeAndProcess(frame.get()));
    const int32_t width = f.Width();
    if (width != last_width)
      ++switches;
    last_width = width;
    f.clock.AdvanceTimeMilliseconds(33);
  }
  encoder.Stop();
  // The rule ran both ways several times while the encoder copied.
  EXPECT_GE(switches, 4);
  EXPECT_GE(encoder.copies(), 1);
  EXPECT_EQ(0, encoder.torn_sizes());
}

// The codec analysis checks the chosen encoder's rules against the layer's
// frame rate on the capture thread once a choice was made.
TEST(NBRVideoSendLayerStateThreadsTest,
     CodecAnalysisReadsTheFrameRateTheEncodeNodeLowers) {
  Fixture f;
  NBRVideoCodecAnalysis codec(f.node, VideoPreAnalysisParams());
  ASSERT_TRUE(codec.Init({}));
  EncodeThread encoder(f.send());
  for (int i = 0; i < 200; ++i) {
    auto frame = f.Frame(1280, 720);
    ASSERT_TRUE(codec.AnalyzeAndProcess(frame.get()));
  }
  encoder.Stop();
  EXPECT_GE(encoder.copies(), 1);
  EXPECT_EQ(1u, codec.LayerCount());
}

}  // namespace nbr_video_send_layer_state_threads_test
}  // namespace nbr
