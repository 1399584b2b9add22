// Nanoseconds per 10 ms block of the remix-resample entries, the
// multi-channel sinc resampler and the volume controller, with soxr and
// speexdsp's resampler on the same blocks in the same run. Each row also
// reports its heap allocations per block after warm-up (expected 0).
//
// soxr runs at its default high quality (SOXR_HQ), speexdsp at its default
// quality (4), both streaming 10 ms blocks of interleaved int16.
#include <benchmark/benchmark.h>
#include <math.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/signal/channel_remix.h"
#include "voice/signal/multi_channel_resampler.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace {

constexpr int kWarmUpBlocks = 20;
constexpr int kDistinctBlocks = 50;

// kDistinctBlocks consecutive 10 ms blocks of a two-tone signal.
std::vector<std::vector<int16_t>> VoiceBenchBlocks(int rate, size_t channels) {
  const size_t n = static_cast<size_t>(rate / 100);
  std::vector<std::vector<int16_t>> blocks(kDistinctBlocks);
  for (int b = 0; b < kDistinctBlocks; ++b) {
    blocks[b].resize(n * channels);
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(b * n + i) / rate;
      for (size_t c = 0; c < channels; ++c) {
        blocks[b][i * channels + c] =
            static_cast<int16_t>(9000 * sin(2 * M_PI * 440 * t) +
                                 3000 * sin(2 * M_PI * (1250 + 100 * c) * t));
      }
    }
  }
  return blocks;
}

void ReportVoiceAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// The three resampler implementations behind one call per block.
enum VoiceBenchPeer { kOurs = 0, kSoxr = 1, kSpeex = 2 };

class VoiceBenchResampler {
 public:
  VoiceBenchResampler(int peer, int in_rate, int out_rate, size_t channels)
      : peer_(peer),
        in_rate_(in_rate),
        out_rate_(out_rate),
        channels_(channels),
        out_(static_cast<size_t>(out_rate / 100) * channels + 64) {
    if (peer == kSoxr) {
      const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
      const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
      soxr_error_t error = nullptr;
      soxr_ = soxr_create(in_rate, out_rate, static_cast<unsigned>(channels),
                          &error, &io, &quality, nullptr);
    } else if (peer == kSpeex) {
      int error = 0;
      speex_ = speex_resampler_init(static_cast<spx_uint32_t>(channels),
                                    static_cast<spx_uint32_t>(in_rate),
                                    static_cast<spx_uint32_t>(out_rate),
                                    SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
    }
  }
  ~VoiceBenchResampler() {
    if (soxr_ != nullptr)
      soxr_delete(soxr_);
    if (speex_ != nullptr)
      speex_resampler_destroy(speex_);
  }

  // Resamples one interleaved block; returns the output frames.
  size_t Run(const int16_t* in, size_t frames) {
    if (peer_ == kOurs) {
      ours_.InitializeIfNeeded(in_rate_, out_rate_, channels_);
      return ours_.Resample(in, frames * channels_, out_.data(), out_.size()) /
             channels_;
    }
    const size_t room = out_.size() / channels_;
    if (peer_ == kSoxr) {
      size_t done = 0;
      soxr_process(soxr_, in, frames, nullptr, out_.data(), room, &done);
      return done;
    }
    spx_uint32_t in_len = static_cast<spx_uint32_t>(frames);
    spx_uint32_t out_len = static_cast<spx_uint32_t>(room);
    speex_resampler_process_interleaved_int(speex_, in, &in_len, out_.data(),
                                            &out_len);
    return out_len;
  }

 private:
  const int peer_;
  const int in_rate_;
  const int out_rate_;
  const size_t channels_;
  nbr::MultiChannelResampler ours_;
  soxr_t soxr_ = nullptr;
  SpeexResamplerState* speex_ = nullptr;
  std::vector<int16_t> out_;
};

// RemixResampleFrame 48 kHz stereo -> 16 kHz mono; the peers get the same
// down-mix (the remix routine) and resample the mono block.
void BM_RemixResampleFrame48kStereoTo16kMono(benchmark::State& state) {
  const int peer = static_cast<int>(state.range(0));
  const auto blocks = VoiceBenchBlocks(48000, 2);
  std::vector<nbr::NBRAudioFrame> frames(kDistinctBlocks);
  for (int b = 0; b < kDistinctBlocks; ++b) {
    frames[b].UpdateData(blocks[b].data(), 480 * 2 * sizeof(int16_t),
                         nbr::NBRAudioFrame::kInt16, 48000, 2);
  }
  nbr::MultiChannelResampler resampler;
  nbr::NBRAudioFrame target;
  target.set_sample_rate_hz(16000);
  target.set_num_channels(1);
  VoiceBenchResampler mono(peer, 48000, 16000, 1);
  std::vector<int16_t> downmixed(480);
  auto block = [&](int b) {
    if (peer == kOurs) {
      benchmark::DoNotOptimize(
          nbr::RemixResampleFrame(frames[b], &resampler, &target));
      return;
    }
    nbr::RemixDownmix16(blocks[b].data(), 2, 480, 1, downmixed.data(), false);
    benchmark::DoNotOptimize(mono.Run(downmixed.data(), 480));
  };
  for (int i = 0; i < kWarmUpBlocks; ++i)
    block(i % kDistinctBlocks);
  const uint64_t before = vexo_bench::HeapAllocations();
  int b = 0;
  for (auto _ : state) {
    block(b);
    b = (b + 1) % kDistinctBlocks;
  }
  ReportVoiceAllocations(state, before);
}

// MultiChannelResampler on interleaved blocks: (input rate, output rate,
// channels) in the arguments after the peer.
void BM_MultiChannelResampler(benchmark::State& state) {
  const int peer = static_cast<int>(state.range(0));
  const int in_rate = static_cast<int>(state.range(1));
  const int out_rate = static_cast<int>(state.range(2));
  const size_t channels = static_cast<size_t>(state.range(3));
  const auto blocks = VoiceBenchBlocks(in_rate, channels);
  const size_t frames = static_cast<size_t>(in_rate / 100);
  VoiceBenchResampler resampler(peer, in_rate, out_rate, channels);
  for (int i = 0; i < kWarmUpBlocks; ++i)
    resampler.Run(blocks[i % kDistinctBlocks].data(), frames);
  const uint64_t before = vexo_bench::HeapAllocations();
  int b = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(resampler.Run(blocks[b].data(), frames));
    b = (b + 1) % kDistinctBlocks;
  }
  ReportVoiceAllocations(state, before);
}

// The volume controller at gain 2 on 48 kHz stereo (the limiter path).
void BM_VolumeControllerGain2At48kStereo(benchmark::State& state) {
  const auto blocks = VoiceBenchBlocks(48000, 2);
  std::vector<int16_t> work(960);
  nbr::NBRAudioVolumeController volume;
  volume.SetGain(2.0f);
  for (int i = 0; i < kWarmUpBlocks; ++i) {
    work = blocks[i % kDistinctBlocks];
    volume.ProcessSamples(work.data(), 480, 2, 48000);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  int b = 0;
  for (auto _ : state) {
    // The copy (960 samples) is timed with the block: pausing the timer
    // would cost more than it.
    std::copy(blocks[b].begin(), blocks[b].end(), work.begin());
    volume.ProcessSamples(work.data(), 480, 2, 48000);
    benchmark::DoNotOptimize(work.data());
    b = (b + 1) % kDistinctBlocks;
  }
  ReportVoiceAllocations(state, before);
}

}  // namespace

BENCHMARK(BM_RemixResampleFrame48kStereoTo16kMono)
    ->ArgName("peer")
    ->Arg(kOurs)
    ->Arg(kSoxr)
    ->Arg(kSpeex);
BENCHMARK(BM_MultiChannelResampler)
    ->ArgNames({"peer", "in", "out", "ch"})
    ->Args({kOurs, 44100, 48000, 2})
    ->Args({kSoxr, 44100, 48000, 2})
    ->Args({kSpeex, 44100, 48000, 2})
    ->Args({kOurs, 16000, 48000, 1})
    ->Args({kSoxr, 16000, 48000, 1})
    ->Args({kSpeex, 16000, 48000, 1});
BENCHMARK(BM_VolumeControllerGain2At48kStereo);
