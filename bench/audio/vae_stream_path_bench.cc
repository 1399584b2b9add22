// The audio path through the device buffer: nanoseconds and heap
// allocations per 10 ms block pushed as recorded audio and pulled as
// playout, and per 20 ms encoded frame through the input stream's
// on_push_buffer and the output stream's on_pull_buffer, beside a plain
// copy of the same block in the same run.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/engine/vae_output_stream_impl.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"

namespace {

class StreamPathBenchSink : public vexo::AudioInputTransport,
                            public vexo::AudioOutputTransport {
 public:
  explicit StreamPathBenchSink(size_t samples) : block_(samples, 7) {}
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t spc,
                                  size_t,
                                  size_t channels,
                                  uint32_t,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    memcpy(block_.data(), samples, spc * channels * sizeof(int16_t));
    return 0;
  }
  void on_recording_state(bool) override {}
  int32_t FillPlayoutData(size_t spc,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    out = spc * channels;
    memcpy(buffer, block_.data(), out * sizeof(int16_t));
    return 0;
  }
  void on_playout_state(bool) override {}

 private:
  std::vector<int16_t> block_;
};

void ReportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// Arguments: sample rate, channels.
void BM_DeviceBufferPush(benchmark::State& state) {
  const size_t spc = static_cast<size_t>(state.range(0) / 100);
  const size_t channels = static_cast<size_t>(state.range(1));
  vexo::AudioDeviceBuffer buffer(nullptr);
  StreamPathBenchSink sink(spc * channels);
  buffer.attach_audio_input(&sink);
  buffer.SetRecordingSampleRate(static_cast<int32_t>(state.range(0)));
  buffer.SetRecordingChannels(channels);
  std::vector<int16_t> block(spc * channels, 3);
  buffer.StoreRecordedSamples(block.data(), spc);  // warm-up
  buffer.PushRecordedData(true);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    buffer.StoreRecordedSamples(block.data(), spc);
    buffer.PushRecordedData(true);
  }
  ReportAllocations(state, before);
}

void BM_DeviceBufferPull(benchmark::State& state) {
  const size_t spc = static_cast<size_t>(state.range(0) / 100);
  const size_t channels = static_cast<size_t>(state.range(1));
  vexo::AudioDeviceBuffer buffer(nullptr);
  StreamPathBenchSink source(spc * channels);
  buffer.attach_audio_output(&source);
  buffer.SetPlayoutSampleRate(static_cast<int32_t>(state.range(0)));
  buffer.SetPlayoutChannels(channels);
  std::vector<int16_t> out(spc * channels);
  buffer.PullPlayoutData(spc, nullptr);  // warm-up
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    buffer.PullPlayoutData(spc, nullptr);
    benchmark::DoNotOptimize(buffer.CopyPlayoutData(out.data()));
  }
  ReportAllocations(state, before);
}

// The same block copied twice (in and out) with nothing around it.
void BM_PlainBlockCopy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0) / 100 * state.range(1));
  std::vector<int16_t> a(n, 3), b(n), c(n);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    memcpy(b.data(), a.data(), n * sizeof(int16_t));
    memcpy(c.data(), b.data(), n * sizeof(int16_t));
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
}

class StreamBenchSinks : public ::VexoAudioInputStreamSink,
                         public ::VexoAudioOutputStreamSink {
 public:
  explicit StreamBenchSinks(size_t octets) : frame_(octets, 5) {}
  int32_t on_push_audio_buffer(::VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    benchmark::DoNotOptimize(buffer.payload[0]);
    return 0;
  }
  int32_t pull_audio(VaeAudioBuffer* buffer, VaeAudioPullRequest*) override {
    memcpy(buffer->payload, frame_.data(), frame_.size());
    buffer->length = frame_.size();
    buffer->format.codec_type = 10000;
    return 0;
  }

 private:
  std::vector<uint8_t> frame_;
};

// One 20 ms pcm16 frame (argument: octets) handed to the input stream's
// sink; the buffer shell and its memory are made outside the timing.
void BM_InputStreamPush(benchmark::State& state) {
  const size_t octets = static_cast<size_t>(state.range(0));
  vexo::VexoAudioInputStreamImpl stream(1, "bench");
  StreamBenchSinks sinks(octets);
  stream.set_input_stream_sink(&sinks);
  nbr::NBRInputPort* port = stream.create_input_port(nbr::NBRPortParams());
  stream.set_state(nbr::kReady);
  stream.set_state(nbr::kPlaying);
  auto make = [octets] {
    auto buffer = std::make_unique<nbr::NBRBuffer>(4);
    buffer->encoded_audio_info()->codec_id = 10000;
    // The encoder sets all three parameters the stream reads.
    buffer->encoded_audio_info()->parameters["frame_size_ms"] = "20";
    buffer->encoded_audio_info()->parameters["bitrate_bps"] = "768000";
    buffer->encoded_audio_info()->parameters["alloc_bitrate_bps"] = "0";
    auto memory = std::make_unique<nbr::NBRCpuMemory>(octets);
    memory->set_size(octets);
    buffer->append_memory(std::move(memory));
    return buffer;
  };
  stream.on_push_buffer(port, make());  // warm-up
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<nbr::NBRBuffer> buffer = make();
    const uint64_t before = vexo_bench::HeapAllocations();
    state.ResumeTiming();
    stream.on_push_buffer(port, std::move(buffer));
    state.PauseTiming();
    allocations += vexo_bench::HeapAllocations() - before;
    state.ResumeTiming();
  }
  state.counters["allocs_per_frame"] = benchmark::Counter(
      static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// One 20 ms pcm16 frame pulled through the output stream from its sink
// into a new encoded buffer (the buffer shell is the one allocation).
void BM_OutputStreamPull(benchmark::State& state) {
  const size_t octets = static_cast<size_t>(state.range(0));
  vexo::VexoAudioOutputStreamImpl stream(2, "bench");
  StreamBenchSinks sinks(octets);
  stream.set_output_stream_sink(&sinks);
  nbr::NBROutputPort* port = stream.create_output_port(nbr::NBRPortParams());
  stream.set_state(nbr::kReady);
  stream.set_state(nbr::kPlaying);
  vexo::VaeOutputPullRequest request;
  std::unique_ptr<nbr::NBRBuffer> out;
  stream.on_pull_buffer(port, out, request);  // warm-up
  out.reset();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    stream.on_pull_buffer(port, out, request);
    out.reset();
  }
  ReportAllocations(state, before);
}

BENCHMARK(BM_InputStreamPush)->Arg(1920)->Arg(3840);
BENCHMARK(BM_OutputStreamPull)->Arg(1920)->Arg(3840);
BENCHMARK(BM_DeviceBufferPush)->Args({48000, 1})->Args({48000, 2});
BENCHMARK(BM_DeviceBufferPull)->Args({48000, 1})->Args({48000, 2});
BENCHMARK(BM_PlainBlockCopy)->Args({48000, 1})->Args({48000, 2});

}  // namespace
