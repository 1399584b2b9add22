// Microseconds per 10 ms block at 48 kHz mono (480 samples) of a graph in the
// presets' frame (a container holding a nested chain container of six
// processor nodes and a parameter-change input) rendered through
// PeltraCoreProcess and through RealtimeRenderingContext::process, beside
// the same six processors' process called directly in the same run; the
// graph's overhead over the direct chain; a block while two graphs
// cross-fade; and a stream source delivering 64 queued events. Each row
// reports heap allocations per block after warm-up (goal 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/graph/realtime_rendering_context.h"
#include "effects/music_dsp/processors/gain_processors.h"
#include "effects/music_dsp/processors/stream_source_processor.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"

namespace {

namespace Core = Melodan::VuzezAVO::Core;
namespace Graph = Melodan::VuzezAVO::Graph;
namespace Processors = Melodan::VuzezAVO::Processors;

constexpr int kRenderBenchBlock = 480;
constexpr int kRenderBenchWarmUp = 32;
constexpr int kRenderBenchChain = 6;

void RenderBenchAllocations(benchmark::State& state, uint64_t allocations) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

float RenderBenchSample(int i) {
  return static_cast<float>((i * 7) % 101) / 101.0f - 0.5f;
}

std::shared_ptr<Processors::IProcessor> RenderBenchProcessor(int i) {
  std::shared_ptr<Processors::IProcessor> processor;
  if (i % 2 == 0) {
    auto gain = std::make_shared<Processors::GainProcessor>();
    gain->getParameters().at(0).setPlainValue(-0.5f);
    processor = gain;
  } else {
    processor =
        std::make_shared<Processors::GainAndPanProcessor>(false, -0.5f, 0.0f);
  }
  Processors::AudioBusesConfiguration mono;
  mono.inputs.push_back({Processors::AudioChannelsLayout::mono(), true});
  mono.outputs.push_back({Processors::AudioChannelsLayout::mono(), true});
  processor->setAudioBusesConfiguration(mono);
  return processor;
}

// The presets' frame: "root" holds the chain container and an output gain;
// parameter input 0 reaches the first processor of the chain.
std::shared_ptr<Graph::INode> RenderBenchGraph() {
  Graph::GraphBuilder chain;
  std::string previous;
  for (int i = 0; i < kRenderBenchChain - 1; ++i) {
    const std::string id = std::to_string(i) + "_processor";
    chain.emplaceNode(id, RenderBenchProcessor(i));
    if (!previous.empty()) {
      chain.withConnection(Graph::kAudioPortType, {id, 0}, {previous, 0});
    }
    previous = id;
  }
  chain.withPort(Graph::kInputPortDirection, Graph::kAudioPortType, 0,
                 {"0_processor", 0});
  chain.withPort(Graph::kInputPortDirection, Graph::kParameterChangePortType, 0,
                 {"0_processor", 0});
  chain.withPort(Graph::kOutputPortDirection, Graph::kAudioPortType, 0,
                 {previous, 0});
  Graph::GraphBuilder root;
  root.insertNode("0_device_chain", chain.build());
  root.emplaceNode("1_output", RenderBenchProcessor(kRenderBenchChain - 1));
  root.withConnection(Graph::kAudioPortType, {"1_output", 0},
                      {"0_device_chain", 0});
  root.withPort(Graph::kInputPortDirection, Graph::kAudioPortType, 0,
                {"0_device_chain", 0});
  root.withPort(Graph::kInputPortDirection, Graph::kParameterChangePortType, 0,
                {"0_device_chain", 0});
  root.withPort(Graph::kOutputPortDirection, Graph::kAudioPortType, 0,
                {"1_output", 0});
  return root.build();
}

std::unique_ptr<Graph::RealtimeRenderingContext> RenderBenchContext(
    const std::vector<float>& input) {
  auto context =
      std::make_unique<Graph::RealtimeRenderingContext>(RenderBenchGraph());
  context->setAudioSourceCallback(
      0, [&input](Core::AudioBuffer& buffer, const Core::ProcessingContext& c) {
        std::copy(input.begin(), input.begin() + c.numSamples,
                  buffer.getChannelPointer(0, 0));
      });
  context->prepare(kRenderBenchBlock, 48000.0);
  context->play();
  return context;
}

std::vector<float> RenderBenchInput() {
  std::vector<float> input(kRenderBenchBlock);
  for (int i = 0; i < kRenderBenchBlock; ++i) {
    input[i] = RenderBenchSample(i);
  }
  return input;
}

// The six processors called directly, ping-ponging between two blocks.
struct DirectChain {
  DirectChain() : a(1, kRenderBenchBlock), b(1, kRenderBenchBlock) {
    for (int i = 0; i < kRenderBenchChain; ++i) {
      processors.push_back(RenderBenchProcessor(i));
      processors.back()->prepare(kRenderBenchBlock, 48000.0);
    }
    a.context.sampleRate = b.context.sampleRate = 48000.0;
  }
  float run(const std::vector<float>& input) {
    std::copy(input.begin(), input.end(), a.audio.getChannelPointer(0, 0));
    Core::Block* in = &a;
    Core::Block* out = &b;
    for (const auto& processor : processors) {
      out->clear();
      processor->process(*in, *out);
      std::swap(in, out);
    }
    return in->audio.getChannelPointer(0, 0)[kRenderBenchBlock - 1];
  }
  std::vector<std::shared_ptr<Processors::IProcessor>> processors;
  Core::Block a;
  Core::Block b;
};

void BM_SixProcessorsCalledDirectly(benchmark::State& state) {
  const std::vector<float> input = RenderBenchInput();
  DirectChain chain;
  for (int i = 0; i < kRenderBenchWarmUp; ++i) {
    chain.run(input);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(chain.run(input));
  }
  RenderBenchAllocations(state, vexo_bench::HeapAllocations() - before);
}
BENCHMARK(BM_SixProcessorsCalledDirectly)->Unit(benchmark::kMicrosecond);

void BM_GraphThroughRenderingContext(benchmark::State& state) {
  const std::vector<float> input = RenderBenchInput();
  auto context = RenderBenchContext(input);
  for (int i = 0; i < kRenderBenchWarmUp; ++i) {
    context->process(kRenderBenchBlock);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        context->process(kRenderBenchBlock).getChannelPointer(0)[0]);
  }
  RenderBenchAllocations(state, vexo_bench::HeapAllocations() - before);
}
BENCHMARK(BM_GraphThroughRenderingContext)->Unit(benchmark::kMicrosecond);

void BM_GraphThroughPeltraCoreProcess(benchmark::State& state) {
  const Core::StateData document = RenderBenchGraph()->getState();
  const std::string text(document.begin(), document.end());
  peltra::PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
  peltra::PeltraCoreHandle handle = nullptr;
  if (peltra::PeltraCoreCreateHandleByIdentify(&handle, 0, &source) != 0) {
    state.SkipWithError("the graph document does not build");
    return;
  }
  peltra::PeltraCorePrepareSettings settings{48000, kRenderBenchBlock};
  peltra::PeltraCoreProperty prepare{peltra::kPeltraCoreTagPrepareSettings, 100,
                                     0, &settings, sizeof(settings)};
  peltra::PeltraCoreSetPropertyById(handle, 100, &prepare);
  std::vector<float> input = RenderBenchInput();
  std::vector<float> output(kRenderBenchBlock);
  float* in = input.data();
  float* out = output.data();
  peltra::PeltraCoreAudioBuffer inBuffer{1, kRenderBenchBlock, 0, &in};
  peltra::PeltraCoreAudioBuffer outBuffer{1, kRenderBenchBlock, 0, &out};
  peltra::PeltraCoreBlock inBlock{peltra::kPeltraCoreBlockAudioBuffer, 1,
                                  &inBuffer};
  peltra::PeltraCoreBlock outBlock{peltra::kPeltraCoreBlockAudioBuffer, 1,
                                   &outBuffer};
  for (int i = 0; i < kRenderBenchWarmUp; ++i) {
    peltra::PeltraCoreProcess(handle, &inBlock, &outBlock);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        peltra::PeltraCoreProcess(handle, &inBlock, &outBlock));
  }
  RenderBenchAllocations(state, vexo_bench::HeapAllocations() - before);
  peltra::PeltraCoreDestroyHandle(handle);
}
BENCHMARK(BM_GraphThroughPeltraCoreProcess)->Unit(benchmark::kMicrosecond);

// Both forms in one loop, timed apart: the graph's cost over the direct
// chain per block.
void BM_GraphOverheadOverDirectChain(benchmark::State& state) {
  const std::vector<float> input = RenderBenchInput();
  auto context = RenderBenchContext(input);
  DirectChain chain;
  for (int i = 0; i < kRenderBenchWarmUp; ++i) {
    context->process(kRenderBenchBlock);
    chain.run(input);
  }
  double graphSeconds = 0.0;
  double directSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        context->process(kRenderBenchBlock).getChannelPointer(0)[0]);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(chain.run(input));
    const auto t2 = std::chrono::steady_clock::now();
    graphSeconds += std::chrono::duration<double>(t1 - t0).count();
    directSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["graph_us"] = graphSeconds / n * 1e6;
  state.counters["direct_us"] = directSeconds / n * 1e6;
  state.counters["overhead_us"] = (graphSeconds - directSeconds) / n * 1e6;
}
BENCHMARK(BM_GraphOverheadOverDirectChain)->Unit(benchmark::kMicrosecond);

// A block while the outgoing graph fades out and the incoming one fades in;
// a new replacement is queued (untimed) whenever the previous fade ended.
void BM_BlockDuringCrossFade(benchmark::State& state) {
  const std::vector<float> input = RenderBenchInput();
  auto context = RenderBenchContext(input);
  for (int i = 0; i < kRenderBenchWarmUp; ++i) {
    context->process(kRenderBenchBlock);
  }
  uint64_t allocations = 0;
  for (auto _ : state) {
    if (context->getNumberOfRetiredGraphs() == 0) {
      state.PauseTiming();
      context->setGraph(RenderBenchGraph());
      state.ResumeTiming();
    }
    const uint64_t before = vexo_bench::HeapAllocations();
    benchmark::DoNotOptimize(
        context->process(kRenderBenchBlock).getChannelPointer(0)[0]);
    allocations += vexo_bench::HeapAllocations() - before;
  }
  RenderBenchAllocations(state, allocations);
}
BENCHMARK(BM_BlockDuringCrossFade)->Unit(benchmark::kMicrosecond);

// A stream source delivering 64 scheduled MIDI events inside its block.
void BM_StreamSourceWithQueuedEvents(benchmark::State& state) {
  Processors::StreamSourceProcessor source(
      Processors::AudioChannelsLayout::mono());
  source.prepare(kRenderBenchBlock, 48000.0);
  Core::Block input(0, kRenderBenchBlock);
  Core::Block output(1, kRenderBenchBlock);
  output.context.numSamples = kRenderBenchBlock;
  output.context.sampleRate = 48000.0;
  output.context.tempo = 120.0;
  double position = 0.0;
  const double span = 0.02;  // beats per block at 120 bpm
  auto oneBlock = [&] {
    for (int e = 0; e < 64; ++e) {
      source.scheduleMidiEvent(0x90, static_cast<uint8_t>(e), 100, 0,
                               position + span * e / 64.0);
    }
    output.context.playHeadPosition = position;
    source.process(input, output);
    position += span;
  };
  for (int i = 0; i < kRenderBenchWarmUp; ++i) {
    oneBlock();
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    oneBlock();
    benchmark::DoNotOptimize(output.midiEvents.size());
  }
  RenderBenchAllocations(state, vexo_bench::HeapAllocations() - before);
  state.counters["events_per_block"] =
      static_cast<double>(output.midiEvents.size());
}
BENCHMARK(BM_StreamSourceWithQueuedEvents)->Unit(benchmark::kMicrosecond);

}  // namespace
