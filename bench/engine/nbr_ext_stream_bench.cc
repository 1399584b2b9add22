// Encoded video through the external-stream nodes of a send pipeline:
// units per second and private copies per unit of 1080p-sized units pushed
// by the application through the source node, and of the local encoder's
// units handed to the application by the encoder output node.
//
// A copy is an allocation of at least a unit's size; the program counts
// them by replacing the array form of operator new that the media
// engine's memory blocks use.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "benchmark/benchmark.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/ext_stream/external_video_source.h"
#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/ext_stream/nbr_video_enc_stream_output_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_source_node.h"
#include "media_engine/framework/nbr_memory.h"

namespace {

// An encoded 1080p key frame is far smaller; a raw I420 1080p frame is the
// upper bound of what the application may push.
constexpr size_t kUnitSize = 1920 * 1080 * 3 / 2;
std::atomic<uint64_t> g_unit_sized_allocations{0};

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (size >= kUnitSize)
    g_unit_sized_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

namespace nbr {
namespace nbr_ext_stream_bench {

std::unique_ptr<NBRBuffer> MakeUnit(int32_t picture_type) {
  auto buffer = NBRBuffer::Create(kEncodedVideo);
  buffer->encoded_video_info()->picture_type = picture_type;
  buffer->encoded_video_info()->width = 1920;
  buffer->encoded_video_info()->height = 1080;
  auto memory = std::make_unique<NBRCpuMemory>(kUnitSize);
  std::vector<uint8_t> octets(kUnitSize, 0x5a);
  memory->append(octets.data(), octets.size());
  buffer->append_memory(std::move(memory));
  return buffer;
}

// The node after the source: takes what it is given.
class Drain : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& b) override {
    b.reset();
    return 0;
  }
  int32_t on_state_change(int32_t, int32_t) override { return 0; }
};

class DropReceiver : public NBREncodedAudioReceiver {
 public:
  void on_encoded_audio(std::unique_ptr<NBRBuffer>) override {}
  void on_encoded_video(std::unique_ptr<NBRBuffer> buffer) override {
    ++units;
    buffer.reset();
  }
  int64_t units = 0;
};

void ToPlaying(NBRNode* node) {
  node->set_state(kReady);
  node->set_state(kPlaying);
}

// The application pushes units through the source; each is made private
// once by the source node.
void BM_SourceNodePush(benchmark::State& state) {
  NBRGlobalContext context(0);
  context.add_video_send_pipeline(1, 1, 1);
  auto source = std::make_shared<ExternalVideoSource>();
  NBRVideoExtStreamSourceNode node(
      nullptr, NBRVideoExtStreamSourceNodeConfig{1, source, &context});
  Drain drain;
  NBRNode::connect(&node, {}, &drain, {}, 1);
  ToPlaying(&drain);
  ToPlaying(&node);
  std::vector<std::unique_ptr<NBRBuffer>> units;
  uint64_t copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<NBRBuffer> unit = MakeUnit(1);
    const uint64_t before = g_unit_sized_allocations.load();
    state.ResumeTiming();
    if (source->push(0, std::move(unit)) != 0)
      state.SkipWithError("push refused");
    copies += g_unit_sized_allocations.load() - before;
  }
  state.counters["units_per_s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["copies_per_unit"] =
      static_cast<double>(copies) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * kUnitSize);
}
BENCHMARK(BM_SourceNodePush);

// The local encoder's units reach the application's callback; each is made
// private once by the encoder output node.
void BM_EncOutputNodeDeliver(benchmark::State& state) {
  NBRGlobalContext context(0);
  context.add_video_send_pipeline(1, 1, 1);
  context.find_video_send_subpipeline_context(1)->encoded_callback.store(true);
  DropReceiver receiver;
  NBRMediaTransportInternalProxy proxy;
  proxy.set_encoded_receiver(&receiver);
  NBRVideoEncStreamOutputSettings settings;
  settings.pipeline_id = 1;
  settings.global_context = &context;
  settings.media_transport_proxy = &proxy;
  NBRVideoEncStreamOutputNode node(nullptr, settings);
  NBRInputPort* port = node.create_input_port(NBRPortParams{});
  ToPlaying(&node);
  std::unique_ptr<NBRBuffer> unit = MakeUnit(1);
  uint64_t copies = 0;
  for (auto _ : state) {
    const uint64_t before = g_unit_sized_allocations.load();
    // The pipeline keeps its unit; the node copies what it hands over.
    if (node.on_push(port, unit) != 0)
      state.SkipWithError("push refused");
    copies += g_unit_sized_allocations.load() - before;
  }
  state.counters["units_per_s"] =
      benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["copies_per_unit"] =
      static_cast<double>(copies) / static_cast<double>(state.iterations());
  state.counters["delivered"] = static_cast<double>(receiver.units);
  state.SetBytesProcessed(state.iterations() * kUnitSize);
}
BENCHMARK(BM_EncOutputNodeDeliver);

}  // namespace nbr_ext_stream_bench
}  // namespace nbr
