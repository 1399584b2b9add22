// Aux mixing per 10 ms block (48 kHz stereo): the manager's playout mix of
// 1, 8 and 20 push streams with audio queued, and its publish pull of 8
// streams (the buffers the input mix takes, handed back for the next pull
// as the input mix does), next to libavfilter's amix of
// 8 inputs (s16, normalize=0) on the same blocks in the same run.
// Microseconds per block are the benchmark's time; allocations per block are
// the "allocs_per_block" counter.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "audio/va_audio_aux_interface.h"
#include "audio/va_audio_aux_manager.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/framework/nbr_buffer.h"

namespace {

constexpr int kBlockSamples = 960;  // 10 ms of 48 kHz stereo
constexpr int kQueuedBlocks = 20;

std::vector<int16_t> AuxBenchBlock(int stream) {
  std::vector<int16_t> block(kBlockSamples);
  for (int i = 0; i < kBlockSamples; ++i)
    block[i] = static_cast<int16_t>(((i * 37 + stream * 101) % 2000) - 1000);
  return block;
}

struct AuxBenchStreams {
  AuxBenchStreams(int n, bool playout, bool publish) {
    for (int i = 0; i < n; ++i) {
      auto aux = std::make_unique<nbr::VaeAuxInterface>(
          "", nbr::kAuxStreamPcmPush, nullptr, 1);
      aux->set_value(nbr::kAuxOptPlayout, VaeValue(playout));
      aux->set_value(nbr::kAuxOptPublish, VaeValue(publish));
      aux->start_aux_stream();
      blocks.push_back(AuxBenchBlock(i));
      streams.push_back(std::move(aux));
    }
  }
  void Queue(int count) {
    for (size_t s = 0; s < streams.size(); ++s) {
      VexoAudioStreamBuffer buffer;
      buffer.data = blocks[s].data();
      buffer.length = kBlockSamples * sizeof(int16_t);
      buffer.format.sample_rate = 48000;
      buffer.format.channel_num = 2;
      for (int i = 0; i < count; ++i)
        streams[s]->push_pcm(buffer);
    }
  }
  std::vector<std::unique_ptr<nbr::VaeAuxInterface>> streams;
  std::vector<std::vector<int16_t>> blocks;
};

void ReportAuxAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

void BM_AuxMixPlayout(benchmark::State& state) {
  AuxBenchStreams streams(static_cast<int>(state.range(0)), true, false);
  nbr::VaeAuxManager* manager = nbr::VaeAuxManager::instance();
  nbr::NBRAudioFrame out;
  out.set_sample_rate_hz(48000);
  out.set_num_channels(2);
  // Warm-up: rings, scratch frames and the output frame hold their memory.
  streams.Queue(kQueuedBlocks);
  for (int i = 0; i < kQueuedBlocks; ++i)
    manager->mix_playout(&out);
  streams.Queue(kQueuedBlocks);
  int left = kQueuedBlocks;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      streams.Queue(kQueuedBlocks);
      left = kQueuedBlocks;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(manager->mix_playout(&out));
    --left;
  }
  ReportAuxAllocations(state, before);
}
BENCHMARK(BM_AuxMixPlayout)
    ->Arg(1)
    ->Arg(8)
    ->Arg(20)
    ->Unit(benchmark::kMicrosecond);

void BM_AuxPublishPull8(benchmark::State& state) {
  AuxBenchStreams streams(8, false, true);
  nbr::VaeAuxManager* manager = nbr::VaeAuxManager::instance();
  nbr::NBRAudioPullRequest request;
  nbr::NBRBufferBatch batch;
  // The input mix hands the buffers of every pull back for the next one.
  nbr::NBRBufferBatch recycled;
  request.recycled = &recycled;
  // Warm-up: the pool's units, the recycled buffers and the name sets hold
  // their memory.
  streams.Queue(kQueuedBlocks);
  for (int i = 0; i < kQueuedBlocks; ++i) {
    request.name_sets.clear();
    manager->pull_publish_buffers(batch, request);
    nbr::RecyclePulledBuffers(&batch, &recycled);
  }
  streams.Queue(kQueuedBlocks);
  int left = kQueuedBlocks;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      streams.Queue(kQueuedBlocks);
      left = kQueuedBlocks;
      state.ResumeTiming();
    }
    request.name_sets.clear();
    manager->pull_publish_buffers(batch, request);
    nbr::RecyclePulledBuffers(&batch, &recycled);
    --left;
  }
  ReportAuxAllocations(state, before);
}
BENCHMARK(BM_AuxPublishPull8)->Unit(benchmark::kMicrosecond);

// libavfilter: abuffer x 8 -> amix=inputs=8:normalize=0 -> abuffersink (s16).
void BM_AvfilterAmix8(benchmark::State& state) {
  constexpr int kInputs = 8;
  AVFilterGraph* graph = avfilter_graph_alloc();
  std::vector<AVFilterContext*> sources(kInputs);
  AVFilterContext* mix = nullptr;
  AVFilterContext* sink = nullptr;
  const std::string args =
      "sample_rate=48000:sample_fmt=s16:channel_layout=stereo:time_base=1/"
      "48000";
  bool ok = true;
  for (int i = 0; i < kInputs && ok; ++i) {
    ok = avfilter_graph_create_filter(&sources[i],
                                      avfilter_get_by_name("abuffer"),
                                      ("in" + std::to_string(i)).c_str(),
                                      args.c_str(), nullptr, graph) >= 0;
  }
  ok = ok && avfilter_graph_create_filter(&mix, avfilter_get_by_name("amix"),
                                          "mix", "inputs=8:normalize=0",
                                          nullptr, graph) >= 0;
  ok = ok &&
       avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"),
                                    "out", nullptr, nullptr, graph) >= 0;
  AVFilterContext* format = nullptr;
  ok = ok && avfilter_graph_create_filter(
                 &format, avfilter_get_by_name("aformat"), "fmt",
                 "sample_fmts=s16:channel_layouts=stereo", nullptr, graph) >= 0;
  for (int i = 0; i < kInputs && ok; ++i)
    ok = avfilter_link(sources[i], 0, mix, i) >= 0;
  ok = ok && avfilter_link(mix, 0, format, 0) >= 0 &&
       avfilter_link(format, 0, sink, 0) >= 0 &&
       avfilter_graph_config(graph, nullptr) >= 0;
  if (!ok) {
    state.SkipWithError("libavfilter graph could not be built");
    avfilter_graph_free(&graph);
    return;
  }
  std::vector<AVFrame*> frames(kInputs);
  for (int i = 0; i < kInputs; ++i) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = 48000;
    av_channel_layout_default(&f->ch_layout, 2);
    f->nb_samples = kBlockSamples / 2;
    av_frame_get_buffer(f, 0);
    const std::vector<int16_t> block = AuxBenchBlock(i);
    memcpy(f->data[0], block.data(), kBlockSamples * sizeof(int16_t));
    frames[i] = f;
  }
  AVFrame* out = av_frame_alloc();
  int64_t pts = 0;
  auto one_block = [&] {
    for (int i = 0; i < kInputs; ++i) {
      frames[i]->pts = pts;
      if (av_buffersrc_add_frame_flags(sources[i], frames[i],
                                       AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        state.SkipWithError("libavfilter refused a frame");
      }
    }
    pts += kBlockSamples / 2;
    while (av_buffersink_get_frame(sink, out) >= 0)
      av_frame_unref(out);
  };
  for (int i = 0; i < 20; ++i)
    one_block();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    one_block();
  ReportAuxAllocations(state, before);
  av_frame_free(&out);
  for (AVFrame*& f : frames)
    av_frame_free(&f);
  avfilter_graph_free(&graph);
}
BENCHMARK(BM_AvfilterAmix8)->Unit(benchmark::kMicrosecond);

}  // namespace
