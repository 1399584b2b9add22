// Cost of the client mixing sinks: a 10 ms 48 kHz stereo block and a
// 1280 x 720 I420 frame delivered through the sinks to a counting observer,
// beside a direct observer call on the same block or frame. Reports ns and
// heap allocations per block or frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "features/transcoding/mixing_sinks.h"

namespace {

class CountingObserver : public vexortc::ITranscoderObserver {
 public:
  void onStreamMixingEvent(vexortc::StreamMixingEvent,
                           const char*,
                           vexortc::StreamMixingErrorCode,
                           vexortc::StreamMixingType) override {}
  void onStreamMixingVideoFrame(const char*, vexortc::IVideoFrame* f) override {
    octets += static_cast<uint64_t>(f->width());
  }
  void onStreamMixingAudioFrame(const char*, vexortc::IAudioFrame* f) override {
    octets += static_cast<uint64_t>(f->dataSize());
  }
  void onStreamMixingDataFrame(const char*, vexortc::IDataFrame* f) override {
    octets += f->size;
  }
  uint64_t octets = 0;
};

class BenchHost : public vexo::MixingSinkHost {
 public:
  explicit BenchHost(vexortc::ITranscoderObserver* observer) {
    snapshot_.observer = observer;
    snapshot_.status = vexo::kControlMessagerStatusExecute;
    snapshot_.task_id = "bench-task";
  }
  vexo::MixingSinkSnapshot SinkSnapshot() const override { return snapshot_; }
  void SendStreamMixingEvent(int32_t, const std::string&, int32_t) override {}

 private:
  vexo::MixingSinkSnapshot snapshot_;
};

// A 1280 x 720 I420 frame over its own planes, with no extended data.
class BenchFrame : public vexortc::IVideoFrame {
 public:
  BenchFrame() : pixels_(1280 * 720 * 3 / 2, 16) {}
  int frameType() const override { return 0; }
  int pixelFormat() const override { return 1; }
  bool isBlackFrame() const override { return false; }
  int64_t timestampMs() const override { return 0; }
  int width() const override { return 1280; }
  int height() const override { return 720; }
  int rotation() const override { return 0; }
  bool pendingFlag() const override { return false; }
  int videoRange() const override { return 0; }
  int planeCount() const override { return 3; }
  uint8_t* planeData(int plane) const override {
    uint8_t* base = const_cast<uint8_t*>(pixels_.data());
    return plane == 0   ? base
           : plane == 1 ? base + 1280 * 720
           : plane == 2 ? base + 1280 * 720 * 5 / 4
                        : nullptr;
  }
  int planeStride(int plane) const override {
    return plane == 0 ? 1280 : plane < 3 ? 640 : 0;
  }
  uint8_t* extraData(int* size) const override {
    if (size)
      *size = 0;
    return nullptr;
  }
  uint8_t* supplementaryData(int* size) const override {
    if (size)
      *size = 0;
    return nullptr;
  }
  void* pixelBuffer() const override { return nullptr; }
  void* textureContext() const override { return nullptr; }
  void textureMatrix(float matrix[16]) const override { (void)matrix; }
  int textureId() const override { return 0; }
  IVideoFrame* copy() const override { return nullptr; }
  void release() override {}
  void toI420() override {}
  int frameTag() const override { return 3; }

 private:
  std::vector<uint8_t> pixels_;
};

void ReportPerItem(benchmark::State& state, uint64_t allocations_before) {
  state.counters["allocs_per_item"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - allocations_before),
      benchmark::Counter::kAvgIterations);
}

void BM_AudioBlockThroughSink(benchmark::State& state) {
  CountingObserver observer;
  BenchHost host(&observer);
  vexo::EngineContextRef engine;
  vexo::MixingAudioSink sink(engine);
  sink.SetUp(&host);
  std::vector<uint8_t> pcm(480 * 2 * 2, 3);
  VaeAudioBuffer buffer;
  buffer.payload = pcm.data();
  buffer.length = pcm.size();
  buffer.format.sample_rate = 48000;
  buffer.format.channel_num = 2;
  sink.on_push_audio_buffer(nullptr, buffer);  // the first-frame event
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    benchmark::DoNotOptimize(sink.on_push_audio_buffer(nullptr, buffer));
  ReportPerItem(state, before);
  sink.ShutDown();
  benchmark::DoNotOptimize(observer.octets);
}
BENCHMARK(BM_AudioBlockThroughSink);

// The direct call the sink adds its work to: the observer handed a frame
// that is built once.
class StaticAudioFrame : public vexortc::IAudioFrame {
 public:
  explicit StaticAudioFrame(std::vector<uint8_t>* pcm) : pcm_(pcm) {}
  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return 48000; }
  int channel() const override { return 2; }
  uint8_t* data() const override { return pcm_->data(); }
  int dataSize() const override { return static_cast<int>(pcm_->size()); }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

 private:
  std::vector<uint8_t>* pcm_;
};

void BM_AudioBlockDirect(benchmark::State& state) {
  CountingObserver observer;
  std::vector<uint8_t> pcm(480 * 2 * 2, 3);
  StaticAudioFrame frame(&pcm);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    observer.onStreamMixingAudioFrame("bench-task", &frame);
    benchmark::ClobberMemory();
  }
  ReportPerItem(state, before);
  benchmark::DoNotOptimize(observer.octets);
}
BENCHMARK(BM_AudioBlockDirect);

void BM_I420FrameThroughSink(benchmark::State& state) {
  CountingObserver observer;
  BenchHost host(&observer);
  vexo::EngineContextRef engine;
  vexo::MixingVideoSink sink(engine);
  sink.SetUp(&host);
  BenchFrame frame;
  sink.onFrame(&frame);  // the first-frame event
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    benchmark::DoNotOptimize(sink.onFrame(&frame));
  ReportPerItem(state, before);
  sink.ShutDown();
  benchmark::DoNotOptimize(observer.octets);
}
BENCHMARK(BM_I420FrameThroughSink);

void BM_I420FrameDirect(benchmark::State& state) {
  CountingObserver observer;
  BenchFrame frame;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    observer.onStreamMixingVideoFrame("bench-task", &frame);
    benchmark::ClobberMemory();
  }
  ReportPerItem(state, before);
  benchmark::DoNotOptimize(observer.octets);
}
BENCHMARK(BM_I420FrameDirect);

}  // namespace
