// A four-node pipeline (source -> two pass-through stages -> sink) carrying
// 1080p I420 frames from a frame pool and 10 ms audio frames. Reports frames
// per second and heap allocations per frame, both for the whole frame life
// (creation included) and for the hand-offs between nodes alone.
#include <memory>
#include <utility>

#include "base/media/nbr_clock.h"
#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace {

// Stamps a stage time and forwards the buffer downstream.
class StageNode : public NBRNode {
 public:
  explicit StageNode(uint32_t key) : key_(key) {}
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    buffer->set_side_data(key_, static_cast<uint64_t>(SteadyNowNs()));
    return first_output_port()->push(buffer);
  }

 private:
  uint32_t key_;
};

class SinkNode : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    ++received;
    buffer.reset();  // Pooled blocks go back to their pool here.
    return 0;
  }
  uint64_t received = 0;
};

struct Chain {
  Chain() : pipeline(nullptr, nullptr, "bench", &manager, &description) {
    auto source_node = std::make_unique<NBRNode>();
    auto a = std::make_unique<StageNode>(vinr);
    auto b = std::make_unique<StageNode>(venc);
    auto sink_node = std::make_unique<SinkNode>();
    NBRNode::connect(source_node.get(), {}, a.get(), {}, 1);
    NBRNode::connect(a.get(), {}, b.get(), {}, 1);
    NBRNode::connect(b.get(), {}, sink_node.get(), {}, 1);
    source = source_node.get();
    sink = sink_node.get();
    pipeline.add_node(std::move(source_node));
    pipeline.add_node(std::move(a));
    pipeline.add_node(std::move(b));
    pipeline.add_node(std::move(sink_node));
    pipeline.set_state(kReady);
    pipeline.set_state(kPlaying);
  }
  ~Chain() { pipeline.set_state(kNull); }

  NBRMessageManager manager;
  NBRPipelineDescription description{1, 6};
  NBRPipeline pipeline;
  NBRNode* source = nullptr;
  SinkNode* sink = nullptr;
};

void BM_VideoPipeline1080p(benchmark::State& state) {
  Chain chain;
  NBRFramePool pool(2, 4, kMemoryTypeCpu, kPixelFormatI420, 1920, 1080, 0,
                    nullptr);
  NBROutputPort* out = chain.source->first_output_port();
  uint64_t total_allocs = 0;
  uint64_t handoff_allocs = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const uint64_t before = vexo_bench::HeapAllocations();
    std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::Create(
        1920, 1080, kPixelFormatI420, kMemoryTypeCpu, &pool);
    if (!frame) {
      state.SkipWithError("frame pool exhausted");
      break;
    }
    frame->set_side_data(vcap, static_cast<uint64_t>(SteadyNowNs()));
    frame->set_side_data(vinr, 0);
    frame->set_side_data(venc, 0);
    const uint64_t created = vexo_bench::HeapAllocations();
    out->push(frame);
    const uint64_t after = vexo_bench::HeapAllocations();
    total_allocs += after - before;
    handoff_allocs += after - created;
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                             benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(total_allocs) / frames : 0.0;
  state.counters["handoff_allocs_per_frame"] =
      frames ? static_cast<double>(handoff_allocs) / frames : 0.0;
  state.counters["pool_blocks"] = static_cast<double>(pool.created_count());
}
BENCHMARK(BM_VideoPipeline1080p);

void BM_AudioPipeline10ms(benchmark::State& state) {
  Chain chain;
  NBROutputPort* out = chain.source->first_output_port();
  // 10 ms of 48 kHz stereo 16-bit PCM, shared by every frame.
  auto pcm = std::make_shared<NBRCpuMemory>(1920);
  pcm->set_size(1920);
  uint64_t total_allocs = 0;
  uint64_t handoff_allocs = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const uint64_t before = vexo_bench::HeapAllocations();
    auto buffer = NBRBuffer::Create(kRawAudio);
    buffer->raw_audio_info()->sample_rate = 48000;
    buffer->raw_audio_info()->channels = 2;
    buffer->append_shared_memory(pcm);
    buffer->set_side_data(vinr, 0);
    buffer->set_side_data(venc, 0);
    const uint64_t created = vexo_bench::HeapAllocations();
    out->push(buffer);
    const uint64_t after = vexo_bench::HeapAllocations();
    total_allocs += after - before;
    handoff_allocs += after - created;
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                             benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(total_allocs) / frames : 0.0;
  state.counters["handoff_allocs_per_frame"] =
      frames ? static_cast<double>(handoff_allocs) / frames : 0.0;
}
BENCHMARK(BM_AudioPipeline10ms);

}  // namespace
}  // namespace nbr
