// The media pipelines over their stand-in nodes: 20 ms encoded audio frames
// from the audio send pipeline's sink into the shared network transport
// pipeline, and 1080p I420 frames into a mode-1 video encode pipeline with
// three streams; the node framework's four-node pipeline runs in the same
// program as the baseline. Reports frames per second and heap allocations
// per frame.
#include <memory>
#include <utility>

#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/pipelines/nbr_audio_send_pipeline.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_video_encode_pipeline.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nodes/nbr_video_nodes.h"

namespace nbr {
namespace {

uint64_t Allocations() {
  return vexo_bench::HeapAllocations();
}

void Report(benchmark::State& state, uint64_t frames, uint64_t allocations) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames),
                                             benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(allocations) / frames : 0.0;
}

// A pipeline manager's registry, global context and message bus.
struct Engine {
  Engine() : context(0) {
    InstallVideoNodeFactories();
    RegisterBuiltinNodeFactories(&registry);
  }
  NBRNodeFactoryRegistry registry;
  NBRGlobalContext context;
  NBRMessageManager manager;
};

class BaselineStage : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    return first_output_port()->push(buffer);
  }
};

class BaselineSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    buffer.reset();
    return 0;
  }
};

void BM_FourNodePipelineBaseline1080p(benchmark::State& state) {
  NBRMessageManager manager;
  NBRPipelineDescription description{1, 6};
  NBRPipeline pipeline(nullptr, nullptr, "baseline", &manager, &description);
  auto source = std::make_unique<NBRNode>();
  auto a = std::make_unique<BaselineStage>();
  auto b = std::make_unique<BaselineStage>();
  auto sink = std::make_unique<BaselineSink>();
  NBRNode::connect(source.get(), {}, a.get(), {}, 2);
  NBRNode::connect(a.get(), {}, b.get(), {}, 2);
  NBRNode::connect(b.get(), {}, sink.get(), {}, 2);
  NBROutputPort* out = source->first_output_port();
  pipeline.add_node(std::move(source));
  pipeline.add_node(std::move(a));
  pipeline.add_node(std::move(b));
  pipeline.add_node(std::move(sink));
  pipeline.set_state(kReady);
  pipeline.set_state(kPlaying);
  NBRFramePool pool(2, 4, kMemoryTypeCpu, kPixelFormatI420, 1920, 1080, 0,
                    nullptr);
  uint64_t frames = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = Allocations();
    std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::Create(
        1920, 1080, kPixelFormatI420, kMemoryTypeCpu, &pool);
    out->push(frame);
    allocations += Allocations() - before;
    ++frames;
  }
  Report(state, frames, allocations);
  pipeline.set_state(kNull);
}
BENCHMARK(BM_FourNodePipelineBaseline1080p);

void BM_AudioSendIntoTransport20ms(benchmark::State& state) {
  Engine engine;
  constexpr uint32_t kId = 4;
  engine.context.add_audio_send_pipeline(kId);
  NBRAudioEncoderParams& params =
      engine.context.find_audio_send_subpipeline_context(kId)->audio_enc_params;
  params.target_bitrate = 0;
  NBRNetTransportPipeline transport(&engine.registry, &engine.context,
                                    "net_transport_pipeline", &engine.manager,
                                    nullptr, nullptr, nullptr, nullptr);
  auto config = std::make_shared<NBRAudioSendPipelineConfig>(kId);
  NBRAudioSendPipeline send(&engine.registry, &engine.context,
                            "audio_send_pipeline_4", &engine.manager, config);
  send.link(&transport);
  transport.set_state(kReady);
  transport.set_state(kPlaying);
  send.set_state(kReady);
  send.set_state(kPlaying);

  // One 20 ms Opus frame at 64 kbit/s.
  uint8_t payload[160] = {};
  VaeAudioBuffer buffer;
  buffer.payload = payload;
  buffer.length = sizeof(payload);
  buffer.format.codec_type = params.enc_codec_type;
  buffer.format.sample_rate = params.enc_sample_rate;
  buffer.format.channel_num = params.enc_channel_num;
  buffer.format.dtx = params.dtx;
  uint64_t frames = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = Allocations();
    if (send.sink()->on_push_audio_buffer(nullptr, buffer) != 0) {
      state.SkipWithError("frame rejected");
      break;
    }
    allocations += Allocations() - before;
    ++frames;
  }
  Report(state, frames, allocations);
  send.unlink(&transport);
}
BENCHMARK(BM_AudioSendIntoTransport20ms);

void BM_VideoEncodeMode1ThreeStreams1080p(benchmark::State& state) {
  Engine engine;
  constexpr uint32_t kId = 7;
  engine.context.add_video_send_pipeline(kId, 3, 1);
  auto config = std::make_shared<NBRVideoEncodePipelineConfig>(kId);
  config->stream_count = 3;
  config->mode = 1;
  NBRVideoEncodePipeline encode(&engine.registry, &engine.context,
                                "video_encode_pipeline_7", &engine.manager,
                                config);
  encode.set_state(kReady);
  encode.set_state(kPlaying);
  NBRNode* head = encode.first_preanalysis();
  NBRFramePool pool(2, 4, kMemoryTypeCpu, kPixelFormatI420, 1920, 1080, 0,
                    nullptr);
  uint64_t frames = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = Allocations();
    std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::Create(
        1920, 1080, kPixelFormatI420, kMemoryTypeCpu, &pool);
    head->on_push(nullptr, frame);
    allocations += Allocations() - before;
    ++frames;
  }
  Report(state, frames, allocations);
  encode.set_state(kNull);
}
BENCHMARK(BM_VideoEncodeMode1ThreeStreams1080p);

}  // namespace
}  // namespace nbr
