// A send pipeline for the quality-side analyses: a global context with one
// video send pipeline, a pre-analysis node in it (not started) on a
// simulated clock, and helpers to set the layer lists and states.
#ifndef TESTS_VIDEO_QUALITY_ANALYSIS_FIXTURE_H_
#define TESTS_VIDEO_QUALITY_ANALYSIS_FIXTURE_H_

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/rtc/clock.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {
namespace quality_analysis_fixture {

constexpr int32_t kPipelineId = 21;

inline EncoderConfig LayerConfig(int32_t w,
                                 int32_t h,
                                 int32_t bps,
                                 int32_t fps) {
  EncoderConfig c;
  c.width = w;
  c.height = h;
  c.max_bitrate = bps;
  c.frame_rate = fps;
  return c;
}

class MessageRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> messages;
};

struct SendPipeline {
  // `with_records`: register the send context and statistics of the id.
  explicit SendPipeline(int32_t layer_count = 1, bool with_records = true)
      : clock(int64_t{100000} * 1000) {
    if (with_records)
      context.add_video_send_pipeline(kPipelineId, layer_count, layer_count);
    description.pipeline_id = kPipelineId;
    description.pipeline_type = 7;
    pipeline = std::make_unique<NBRPipeline>(&registry, &context, "vqa",
                                             &manager, &description);
    auto made = std::make_unique<NBRVideoPreAnalysisNode>(
        nullptr, VideoPreAnalysisParams(), &clock);
    node = made.get();
    pipeline->add_node(std::move(made));
    if (NBRVideoSendSubpipelineContext* s = send()) {
      for (int32_t i = 0; i < layer_count; ++i) {
        s->encode_engine_cfg_index_map.push_back(i);
        s->layer_configs.emplace_back();
      }
    }
  }
  ~SendPipeline() { pipeline.reset(); }

  NBRVideoSendSubpipelineContext* send() {
    return context.find_video_send_subpipeline_context(kPipelineId);
  }
  NBRSubPipelineStatistics* stats() {
    return context.find_sub_pipeline_statistics(kPipelineId);
  }
  NBRVideoSettings& config() { return context.video_settings(); }
  VideoSendLayerState& state(size_t i = 0) { return send()->layer_configs[i]; }
  // Sets the configured and working lists and starts each layer's state at
  // its configured size and frame rate.
  void SetLayers(const std::vector<EncoderConfig>& list) {
    send()->cfg_enc_params = list;
    send()->working_enc_params = list;
    for (size_t i = 0; i < list.size() && i < send()->layer_configs.size();
         ++i) {
      state(i).width = list[i].width;
      state(i).height = list[i].height;
      state(i).frame_rate = list[i].frame_rate;
    }
  }
  std::unique_ptr<NBRVideoFrame> Frame(int32_t w, int32_t h) {
    std::unique_ptr<NBRVideoFrame> frame = NBRVideoFrame::CreateI420(w, h);
    frame->set_timestamp_us(clock.TimeInMicroseconds());
    return frame;
  }

  rtc::SimulatedClock clock;
  NBRGlobalContext context{0};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  std::unique_ptr<NBRPipeline> pipeline;
  NBRVideoPreAnalysisNode* node = nullptr;
};

}  // namespace quality_analysis_fixture
}  // namespace nbr

#endif  // TESTS_VIDEO_QUALITY_ANALYSIS_FIXTURE_H_
