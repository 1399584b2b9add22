// 1080p I420 frames through a whole video input pipeline: source node,
// processor scaling to 1280x720 with the encoder mirror, mirror adapter,
// output node without renderer, the capture thread and a counting sink.
// Each iteration pushes one frame and waits until the sink has it. Reports
// frames per second and heap allocations per frame; the floor is the pixel
// library's own I420Scale plus I420Mirror of the same frames.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/engine/vexo_basic_engine_context.h"
#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "engine/video_source/video_input_pipeline.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace vexo {
namespace {

class WaitingSink : public NBRVideoSourceCallback {
 public:
  void on_frame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    frame->reset();
    std::lock_guard<std::mutex> lock(mutex_);
    ++received_;
    cond_.notify_all();
  }
  void WaitFor(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [&] { return received_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  uint64_t received_ = 0;
};

std::unique_ptr<nbr::NBRVideoFrame> GreyFrame(int32_t w, int32_t h) {
  auto frame = nbr::NBRVideoFrame::CreateI420(w, h);
  for (int plane = 0; plane < 3; ++plane) {
    int32_t rows = plane == 0 ? h : h / 2;
    for (int32_t y = 0; y < rows; ++y)
      std::memset(frame->plane_data(plane) + y * frame->stride(plane),
                  (y * 3 + plane * 40) & 0xFF, frame->stride(plane));
  }
  return frame;
}

void BM_VideoInputPipeline1080pTo720p(benchmark::State& state) {
  EngineContextRef engine;
  engine.InitRuntime();
  {
    VideoInputPipelineParams params;
    params.stream_index = 1;
    params.is_screen = false;
    params.source.source_kind = kVideoSourceExternal;
    params.source.width = 1280;
    params.source.height = 720;
    params.source.fps = 30;
    VideoInputPipeline pipeline(engine, params);
    pipeline.SetMirrorType(3);  // Encoder mirror, preview not mirrored.
    WaitingSink sink;
    pipeline.register_source_callback(&sink);
    auto input = GreyFrame(1920, 1080);
    // The pushed frames share the input's pixels; their frame objects come
    // from rooms of a pool of their own, so the figure counts only what the
    // pipeline allocates.
    nbr::NBRFramePool input_rooms(0, 4, nbr::kMemoryTypeCpu,
                                  nbr::kPixelFormatI420, 1920, 1080, 0,
                                  nullptr);
    uint64_t pushed = 0;
    int64_t timestamp_ns = 0;
    auto push_one = [&] {
      std::unique_ptr<nbr::NBRVideoFrame> frame =
          input->ShallowCopy(&input_rooms);
      timestamp_ns += 33333333;
      frame->set_timestamp_ns(timestamp_ns);
      pipeline.PushVideoFrame(&frame);
      sink.WaitFor(++pushed);
    };
    for (int i = 0; i < 20; ++i)  // Warm-up: pools and first-frame work.
      push_one();
    uint64_t allocations_before = vexo_bench::HeapAllocations();
    for (auto _ : state)
      push_one();
    uint64_t allocations = vexo_bench::HeapAllocations() - allocations_before;
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / state.iterations();
    pipeline.deregister_source_callback(&sink);
  }
  engine.ShutdownRuntime();
  EngineContextRegistry::Destroy(engine.engine_id());
}
BENCHMARK(BM_VideoInputPipeline1080pTo720p)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The floor: the pixel library alone on the same frames.
void BM_LibyuvScaleAndMirror1080pTo720p(benchmark::State& state) {
  auto input = GreyFrame(1920, 1080);
  auto scaled = nbr::NBRVideoFrame::CreateI420(1280, 720);
  auto mirrored = nbr::NBRVideoFrame::CreateI420(1280, 720);
  uint64_t allocations_before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    libyuv::I420Scale(
        input->plane_data(0), input->stride(0), input->plane_data(1),
        input->stride(1), input->plane_data(2), input->stride(2), 1920, 1080,
        scaled->plane_data(0), scaled->stride(0), scaled->plane_data(1),
        scaled->stride(1), scaled->plane_data(2), scaled->stride(2), 1280, 720,
        libyuv::kFilterBox);
    libyuv::I420Mirror(scaled->plane_data(0), scaled->stride(0),
                       scaled->plane_data(1), scaled->stride(1),
                       scaled->plane_data(2), scaled->stride(2),
                       mirrored->plane_data(0), mirrored->stride(0),
                       mirrored->plane_data(1), mirrored->stride(1),
                       mirrored->plane_data(2), mirrored->stride(2), 1280, 720);
    benchmark::DoNotOptimize(mirrored->plane_data(0));
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] =
      static_cast<double>(vexo_bench::HeapAllocations() - allocations_before) /
      state.iterations();
}
BENCHMARK(BM_LibyuvScaleAndMirror1080pTo720p)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace vexo
