// The signals and figures shared by the echo canceller's and the voice
// pre-processor's benchmarks: the quality tests' signals
// (tests/data/voice/make_aec_signals.sh, made once per run into a temporary
// folder that is removed when the program ends): far-end espeak-ng speech,
// its echo over one of the script's echo paths (8 ms, -10 dB unless asked
// otherwise) and -50 dBFS pink background noise, whose sum is the capture.
#ifndef BENCH_VOICE_AEC_BENCH_SIGNALS_H_
#define BENCH_VOICE_AEC_BENCH_SIGNALS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "benchmark/benchmark.h"

namespace aec_bench {

struct Signals {
  bool ok = false;
  std::vector<float> far;
  std::vector<float> echo;
  std::vector<float> background;
  std::vector<float> capture;
  // The far end and the capture as 16-bit samples (the capture clamped).
  std::vector<int16_t> far_i16;
  std::vector<int16_t> capture_i16;
};

// The signals at 16000 or 48000 Hz with the echo over `path`, one of the
// script's paths ("d8", "d60", "d150", "tail30"); `ok` is false when the
// script failed or the path is not one of them.
const Signals& SignalsFor(int rate, const std::string& path = "d8");

// The error a row reports when the signals could not be made.
extern const char kSignalsMissing[];

// Sets erle_db (echo reduction over the frames after 3 s whose echo stands
// 10 dB above the background) and noise_only_db (attenuation of the frames
// after 3 s where the echo is 10 dB below the background) of `output`,
// aligned with the capture.
void Quality(benchmark::State& state,
             int rate,
             const Signals& s,
             const std::vector<float>& output);
void Quality(benchmark::State& state,
             int rate,
             const Signals& s,
             const std::vector<int16_t>& output);

// Items processed, allocs_per_frame and us_per_10ms of a timed loop.
void TimeCounters(benchmark::State& state,
                  int64_t processed,
                  uint64_t allocations);

}  // namespace aec_bench

#endif  // BENCH_VOICE_AEC_BENCH_SIGNALS_H_
