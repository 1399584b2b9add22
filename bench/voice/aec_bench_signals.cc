#include "bench/voice/aec_bench_signals.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace aec_bench {
namespace {

std::vector<float> ReadS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  std::vector<char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::vector<float> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint16_t lo = static_cast<unsigned char>(bytes[2 * i]);
    const uint16_t hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
  }
  return out;
}

std::vector<int16_t> ToS16(const std::vector<float>& x) {
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    out[i] = static_cast<int16_t>(
        lrintf(std::min(32767.0f, std::max(-32768.0f, x[i]))));
  }
  return out;
}

double Db(double a, double b) {
  return 10.0 * log10(std::max(a, 1e-9) / std::max(b, 1e-9));
}

template <typename Sample>
void QualityOf(benchmark::State& state,
               int rate,
               const Signals& s,
               const std::vector<Sample>& output) {
  const size_t frame = static_cast<size_t>(rate / 100);
  double echo_in = 0.0, echo_out = 0.0, noise_in = 0.0, noise_out = 0.0;
  const size_t frames = s.capture.size() / frame;
  for (size_t f = 300; f < frames; ++f) {
    double e = 0.0, b = 0.0, in = 0.0, out = 0.0;
    for (size_t i = f * frame; i < (f + 1) * frame; ++i) {
      e += static_cast<double>(s.echo[i]) * s.echo[i];
      b += static_cast<double>(s.background[i]) * s.background[i];
      in += static_cast<double>(s.capture[i]) * s.capture[i];
      out +=
          i < output.size() ? static_cast<double>(output[i]) * output[i] : 0.0;
    }
    if (e > 10.0 * b) {
      echo_in += in;
      echo_out += out;
    } else if (10.0 * e < b) {
      noise_in += in;
      noise_out += out;
    }
  }
  state.counters["erle_db"] = Db(echo_in, echo_out);
  state.counters["noise_only_db"] = Db(noise_in, noise_out);
}

// The folder the script wrote, made at the first request and removed when
// the program ends.
class SignalFolder {
 public:
  SignalFolder() {
    char folder[] = "/tmp/aec_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr)
      return;
    folder_ = folder;
    const std::string cmd =
        std::string("sh '" VEXO_TEST_DATA_DIR "/voice/make_aec_signals.sh' '") +
        folder_ + "' > '" + folder_ + "/make.log' 2>&1";
    made_ = system(cmd.c_str()) == 0;
  }
  ~SignalFolder() {
    if (folder_.empty())
      return;
    const std::string rm = "rm -rf '" + folder_ + "'";
    (void)system(rm.c_str());
  }
  SignalFolder(const SignalFolder&) = delete;
  SignalFolder& operator=(const SignalFolder&) = delete;

  bool made() const { return made_; }
  std::string File(const std::string& name, int rate) const {
    return folder_ + "/" + name + "_" + std::to_string(rate) + ".s16";
  }

 private:
  std::string folder_;
  bool made_ = false;
};

}  // namespace

const char kSignalsMissing[] =
    "make_aec_signals.sh failed: it needs espeak-ng, sox and python3-numpy "
    "(scripts/install_deps.sh --tests)";

const Signals& SignalsFor(int rate, const std::string& path) {
  static SignalFolder folder;
  static std::map<std::pair<int, std::string>, Signals> signals;
  const auto key = std::make_pair(rate, path);
  auto found = signals.find(key);
  if (found != signals.end())
    return found->second;
  Signals& s = signals[key];
  if (!folder.made())
    return s;
  s.far = ReadS16(folder.File("far_speech", rate));
  s.echo = ReadS16(folder.File("echo_speech_" + path, rate));
  s.background = ReadS16(folder.File("background", rate));
  s.capture = s.echo;
  for (size_t i = 0; i < s.capture.size() && i < s.background.size(); ++i)
    s.capture[i] += s.background[i];
  s.far_i16 = ToS16(s.far);
  s.capture_i16 = ToS16(s.capture);
  s.ok = !s.far.empty() && s.far.size() == s.capture.size() &&
         s.background.size() == s.capture.size();
  return s;
}

void Quality(benchmark::State& state,
             int rate,
             const Signals& s,
             const std::vector<float>& output) {
  QualityOf(state, rate, s, output);
}

void Quality(benchmark::State& state,
             int rate,
             const Signals& s,
             const std::vector<int16_t>& output) {
  QualityOf(state, rate, s, output);
}

void TimeCounters(benchmark::State& state,
                  int64_t processed,
                  uint64_t allocations) {
  state.SetItemsProcessed(processed);
  state.counters["allocs_per_frame"] =
      processed ? static_cast<double>(allocations) / processed : 0.0;
  state.counters["us_per_10ms"] = benchmark::Counter(
      static_cast<double>(processed) * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace aec_bench
