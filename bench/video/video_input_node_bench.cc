// The video input node's per-frame path for a 1080p screen frame that
// repeats the last kept one (the duplicate check compares the Y planes),
// next to the bare libyuv plane comparison of the same planes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <utility>

#include "base/rtc/clock.h"
#include "libyuv/compare.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_input_node.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kPipelineId = 3;

std::unique_ptr<nbr::NBRVideoFrame> ScreenFrame() {
  auto frame = nbr::NBRVideoFrame::CreateI420(kWidth, kHeight);
  for (int p = 0; p < 3; ++p) {
    const int32_t rows = p == 0 ? kHeight : kHeight / 2;
    for (int32_t r = 0; r < rows; ++r) {
      uint8_t* row = frame->plane_data(p) + r * frame->stride(p);
      for (int32_t c = 0; c < frame->stride(p); ++c)
        row[c] = static_cast<uint8_t>((r * 7 + c * 3) & 0xff);
    }
  }
  return frame;
}

void BM_InputNodeDuplicateScreenFrame(benchmark::State& state) {
  rtc::SimulatedClock clock(int64_t{1000} * 1000000);
  nbr::NBRGlobalContext context(0);
  context.add_video_send_pipeline(kPipelineId, 1, 1);
  context.video_settings().enable_drop_duplicate = true;
  context.video_settings().drop_duplicate_fps = 1;  // A 1 s window.
  context.find_video_send_subpipeline_context(kPipelineId)
      ->internal_content_type = 1;
  nbr::NBRMessageManager manager;
  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRPipelineDescription description;
  description.pipeline_id = kPipelineId;
  description.pipeline_type = 6;
  nbr::NBRPipeline pipeline(&registry, &context, "bench", &manager,
                            &description);
  nbr::VideoInputNodeParams params;
  params.source_kind = nbr::kVideoInputExternal;
  auto made = std::make_unique<nbr::NBRVideoInputNode>(nullptr, params, nullptr,
                                                       &clock);
  nbr::NBRVideoInputNode* node = made.get();
  pipeline.add_node(std::move(made));
  nbr::NBRNode sink;
  nbr::NBRNode::connect(node, {}, &sink, {}, 1);
  node->set_state(nbr::kReady);
  node->set_state(nbr::kPlaying);

  std::unique_ptr<nbr::NBRVideoFrame> source = ScreenFrame();
  // The first frame becomes the reference; every later one repeats it.
  auto first = source->ShallowCopy();
  first->set_timestamp_ns(clock.TimeInMicroseconds() * 1000);
  node->OnFrame(std::move(first));
  // Frame timestamps step 1 ms (the node's minimum spacing) while the clock
  // moves 1 us a frame, so that every frame falls inside the window.
  int64_t timestamp_ns = clock.TimeInMicroseconds() * 1000;
  for (auto _ : state) {
    state.PauseTiming();
    clock.AdvanceTimeMicroseconds(1);
    timestamp_ns += 1000000;
    auto frame = source->ShallowCopy();
    frame->set_timestamp_ns(timestamp_ns);
    state.ResumeTiming();
    node->OnFrame(std::move(frame));
  }
  const nbr::NBRSubPipelineStatistics* stats =
      context.find_sub_pipeline_statistics(kPipelineId);
  state.counters["dropped"] =
      static_cast<double>(stats->duplicate_frame_count.load());
}
BENCHMARK(BM_InputNodeDuplicateScreenFrame);

void BM_BareSumSquareErrorPlane(benchmark::State& state) {
  std::unique_ptr<nbr::NBRVideoFrame> a = ScreenFrame();
  std::unique_ptr<nbr::NBRVideoFrame> b = ScreenFrame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(libyuv::ComputeSumSquareErrorPlane(
        a->plane_data(0), a->stride(0), b->plane_data(0), b->stride(0), kWidth,
        kHeight));
  }
}
BENCHMARK(BM_BareSumSquareErrorPlane);

}  // namespace
