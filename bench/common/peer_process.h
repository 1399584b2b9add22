// What the benchmarks need to time a peer program run beside them (ffmpeg,
// sox): the CPU time of finished child processes and a raw signal file the
// peer reads.
#ifndef BENCH_COMMON_PEER_PROCESS_H_
#define BENCH_COMMON_PEER_PROCESS_H_

#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vexo_bench {

// CPU seconds (user and system) of the finished child processes so far.
inline double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec +
                                    usage.ru_stime.tv_usec);
}

// Interleaved 32-bit float frames written to a file in a temporary folder of
// its own (named after `prefix`), both removed with the object. path() is
// empty when the file could not be written.
class PeerSignalFile {
 public:
  PeerSignalFile(
      const std::string& prefix,
      int channels,
      int64_t frames,
      const std::function<float(int channel, int64_t frame)>& sample) {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr)
      return;
    folder_ = folder.data();
    const std::string file = folder_ + "/signal.f32";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr)
      return;
    std::vector<float> frame(static_cast<size_t>(channels));
    bool written = true;
    for (int64_t i = 0; i < frames && written; ++i) {
      for (int c = 0; c < channels; ++c)
        frame[static_cast<size_t>(c)] = sample(c, i);
      written = std::fwrite(frame.data(), sizeof(float), frame.size(), f) ==
                frame.size();
    }
    if (std::fclose(f) == 0 && written)
      path_ = file;
  }
  ~PeerSignalFile() {
    if (folder_.empty())
      return;
    std::remove((folder_ + "/signal.f32").c_str());
    rmdir(folder_.c_str());
  }
  PeerSignalFile(const PeerSignalFile&) = delete;
  PeerSignalFile& operator=(const PeerSignalFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// sox with `effects` over a 48 kHz raw float file of `channels` channels;
// each iteration's time is the child's CPU time divided by `blocks`, the
// blocks of the file the benchmark compares with.
inline void RunSoxPeer(benchmark::State& state,
                       const std::string& input,
                       int channels,
                       const std::string& effects,
                       double blocks) {
  if (access("/usr/bin/sox", X_OK) != 0) {
    state.SkipWithError("sox is missing: run scripts/install_deps.sh --tests");
    return;
  }
  if (input.empty()) {
    state.SkipWithError("cannot write the signal file");
    return;
  }
  const std::string command = "/usr/bin/sox -t f32 -r 48000 -c " +
                              std::to_string(channels) + " '" + input +
                              "' -t f32 /dev/null " + effects;
  for (auto _ : state) {
    const double before = ChildrenCpuSeconds();
    const int status = std::system(command.c_str());
    const double seconds = ChildrenCpuSeconds() - before;
    if (status != 0) {
      state.SkipWithError(("sox failed: " + command).c_str());
      return;
    }
    state.SetIterationTime(seconds / blocks);
  }
  state.SetLabel("sox " + effects);
}

}  // namespace vexo_bench

#endif  // BENCH_COMMON_PEER_PROCESS_H_
