// Decoding speed of the VexoVC1 decoder next to FFmpeg's HEVC decoder (one
// thread) on the same streams: a 720p stream of about 1.5 Mb/s and a 1080p
// stream of about 9 Mb/s, made once with x265 from an ffmpeg test source
// (kept in the temporary folder). Each iteration decodes the whole stream;
// the "fps" counter is decoded pictures per second.
//
// The "_vs_FFmpeg" cases decode the stream with VexoVC1 and then with FFmpeg
// in every iteration, so both see the same machine load: the reported time
// is VexoVC1's, the counters give FFmpeg's time per stream ("ffmpeg_ms"),
// VexoVC1's ("vexo_ms") and their ratio ("ratio", below 1 when VexoVC1 is
// faster). One thread each with the portable, SSE4.1 and AVX2 kernel sets,
// and VexoVC1's wavefront plus frame threads beside FFmpeg's default
// threading.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/vexovc1_decoder.h"

namespace vexovc1_bench {

struct Stream {
  std::vector<std::vector<uint8_t>> access_units;
  int pictures = 0;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f)
    return data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
    data.insert(data.end(), buffer, buffer + n);
  fclose(f);
  return data;
}

// Splits Annex B into access units: a new one starts at a parameter set,
// AUD or prefix SEI, or at a first slice segment, after a slice.
std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  std::vector<std::vector<uint8_t>> units;
  std::vector<uint8_t> current;
  bool has_slice = false;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t begin = starts[k];
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
    while (end > begin && s[end - 1] == 0)
      --end;
    const int type = (s[begin] >> 1) & 63;
    const bool slice = type < 32;
    const bool first_slice = slice && begin + 2 < end && (s[begin + 2] & 0x80);
    if (has_slice &&
        ((type >= 32 && type <= 35) || type == 39 || first_slice)) {
      units.push_back(current);
      current.clear();
      has_slice = false;
    }
    current.insert(current.end(), {0, 0, 0, 1});
    current.insert(current.end(), s.begin() + begin, s.begin() + end);
    has_slice |= slice;
  }
  if (!current.empty())
    units.push_back(current);
  return units;
}

Stream Make(const char* name, int width, int height, int frames, int kbps) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string out =
      std::string(P_tmpdir) + "/vexovc1_bench_" + name + ".hevc";
  std::vector<uint8_t> data = ReadFile(out);
  if (data.empty()) {
    const std::string yuv = out + ".yuv";
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + size +
        ":rate=30' -frames:v " + std::to_string(frames) +
        " -pix_fmt yuv420p -f rawvideo '" + yuv +
        "' && x265 --log-level error" + " --input '" + yuv + "' --input-res " +
        size + " --fps 30 --no-info --profile main --preset fast --bitrate " +
        std::to_string(kbps) + " -o '" + out + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      fprintf(stderr, "x265 or ffmpeg failed for %s\n", name);
    std::remove(yuv.c_str());
    data = ReadFile(out);
  }
  Stream stream;
  stream.access_units = Split(data);
  stream.pictures = static_cast<int>(stream.access_units.size());
  return stream;
}

const Stream& Stream720p() {
  static const Stream s = Make("720p", 1280, 720, 60, 1500);
  return s;
}
const Stream& Stream1080p() {
  static const Stream s = Make("1080p", 1920, 1080, 30, 9000);
  return s;
}

// Decodes with `wpp_threads` wavefront workers (0: rows on the caller's
// thread) and `frame_threads` frame contexts decoding pictures in parallel
// (0: pictures one after the other on the caller's thread).
int DecodeVexoWith(const Stream& s, int wpp_threads, int frame_threads = 0) {
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  if (frame_threads > 0)
    vexovc1_param_set_frame_parallel(param, 1, frame_threads);
  else
    vexovc1_param_set_frame_parallel(param, 0, 0);
  if (wpp_threads > 0)
    vexovc1_param_set_wpp(param, 1, wpp_threads);
  DEC_CONTEXT* decoder = vexovc1_dec_open(param);
  vexovc1_param_free(param);
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  int output = 0;
  for (const auto& unit : s.access_units) {
    vexovc1_packet_set(packet, unit.data(), static_cast<int32_t>(unit.size()),
                       0, 0, 0, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
    output += vexovc1_frame_is_ready(frame) ? 1 : 0;
  }
  for (int i = 0; i < 32; ++i) {
    vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
    if (!vexovc1_frame_is_ready(frame))
      break;
    ++output;
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
  return output;
}

int DecodeVexo(const Stream& s) {
  return DecodeVexoWith(s, 0);
}

template <int Threads>
int DecodeVexoWpp(const Stream& s) {
  return DecodeVexoWith(s, Threads);
}

template <int Frames>
int DecodeVexoFrames(const Stream& s) {
  return DecodeVexoWith(s, 0, Frames);
}

// Frame contexts, each decoding its wavefront rows on two workers.
template <int Frames>
int DecodeVexoFramesWpp(const Stream& s) {
  return DecodeVexoWith(s, 2, Frames);
}

// The same with the portable kernels forced.
int DecodeVexoPortable(const Stream& s) {
  vexovc1::main_kernel_table_force_portable(true);
  const int output = DecodeVexo(s);
  vexovc1::main_kernel_table_force_portable(false);
  return output;
}

// `threads` 0 leaves FFmpeg's default (a thread per processor, frame and
// slice threading).
int DecodeFfmpegWith(const Stream& s, int threads) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->thread_count = threads;
  avcodec_open2(context, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int output = 0;
  auto drain = [&]() {
    while (avcodec_receive_frame(context, frame) == 0)
      ++output;
  };
  for (const auto& unit : s.access_units) {
    packet->data = const_cast<uint8_t*>(unit.data());
    packet->size = static_cast<int>(unit.size());
    avcodec_send_packet(context, packet);
    drain();
  }
  avcodec_send_packet(context, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return output;
}

int DecodeFfmpeg(const Stream& s) {
  return DecodeFfmpegWith(s, 1);
}

// One thread with the kernel set capped at `Set`.
template <vexovc1::KernelSet Set>
int DecodeVexoKernelSet(const Stream& s) {
  vexovc1::main_kernel_table_limit_kernel_set(Set);
  const int output = DecodeVexo(s);
  vexovc1::main_kernel_table_limit_kernel_set(vexovc1::KernelSet::kAvx2);
  return output;
}

int DecodeVexoThreaded(const Stream& s) {
  return DecodeVexoWith(s, 2, 4);
}

int DecodeFfmpegThreaded(const Stream& s) {
  return DecodeFfmpegWith(s, 0);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// VexoVC1 and FFmpeg back to back in every iteration; the iteration time is
// VexoVC1's.
template <int (*Vexo)(const Stream&),
          int (*Ffmpeg)(const Stream&),
          const Stream& (*Source)()>
void BM_Versus(benchmark::State& state) {
  const Stream& s = Source();
  if (s.access_units.empty()) {
    state.SkipWithError("no stream (x265 or ffmpeg missing)");
    return;
  }
  double vexo_ms = 0, ffmpeg_ms = 0;
  int vexo_pictures = 0, ffmpeg_pictures = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    vexo_pictures = Vexo(s);
    const auto t1 = std::chrono::steady_clock::now();
    ffmpeg_pictures = Ffmpeg(s);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(vexo_pictures + ffmpeg_pictures);
    vexo_ms += Milliseconds(t1 - t0);
    ffmpeg_ms += Milliseconds(t2 - t1);
    state.SetIterationTime(Milliseconds(t1 - t0) / 1000.0);
  }
  if (vexo_pictures != s.pictures || ffmpeg_pictures != s.pictures)
    state.SkipWithError("not every picture was decoded");
  const double n = static_cast<double>(state.iterations());
  state.counters["vexo_ms"] = vexo_ms / n;
  state.counters["ffmpeg_ms"] = ffmpeg_ms / n;
  state.counters["ratio"] = ffmpeg_ms > 0 ? vexo_ms / ffmpeg_ms : 0;
}

template <int (*Decode)(const Stream&), const Stream& (*Source)()>
void BM_Decode(benchmark::State& state) {
  const Stream& s = Source();
  if (s.access_units.empty()) {
    state.SkipWithError("no stream (x265 or ffmpeg missing)");
    return;
  }
  int pictures = 0;
  for (auto _ : state) {
    pictures = Decode(s);
    benchmark::DoNotOptimize(pictures);
  }
  if (pictures != s.pictures)
    state.SkipWithError("not every picture was decoded");
  // Wall-clock rate: the wavefront rows decode on worker threads.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(pictures) * state.iterations(),
                         benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoKernelSet<vexovc1::KernelSet::kPortable>,
                   DecodeFfmpeg,
                   Stream720p)
    ->Name("VexoVC1_vs_FFmpeg_720p_1.5Mbps_1thread_portable")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoKernelSet<vexovc1::KernelSet::kSse41>,
                   DecodeFfmpeg,
                   Stream720p)
    ->Name("VexoVC1_vs_FFmpeg_720p_1.5Mbps_1thread_sse41")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoKernelSet<vexovc1::KernelSet::kAvx2>,
                   DecodeFfmpeg,
                   Stream720p)
    ->Name("VexoVC1_vs_FFmpeg_720p_1.5Mbps_1thread_avx2")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoThreaded,
                   DecodeFfmpegThreaded,
                   Stream720p)
    ->Name(
        "VexoVC1_vs_FFmpeg_720p_1.5Mbps_frame_4_wavefront_2_vs_default_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoKernelSet<vexovc1::KernelSet::kPortable>,
                   DecodeFfmpeg,
                   Stream1080p)
    ->Name("VexoVC1_vs_FFmpeg_1080p_9Mbps_1thread_portable")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoKernelSet<vexovc1::KernelSet::kSse41>,
                   DecodeFfmpeg,
                   Stream1080p)
    ->Name("VexoVC1_vs_FFmpeg_1080p_9Mbps_1thread_sse41")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoKernelSet<vexovc1::KernelSet::kAvx2>,
                   DecodeFfmpeg,
                   Stream1080p)
    ->Name("VexoVC1_vs_FFmpeg_1080p_9Mbps_1thread_avx2")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Versus,
                   DecodeVexoThreaded,
                   DecodeFfmpegThreaded,
                   Stream1080p)
    ->Name(
        "VexoVC1_vs_FFmpeg_1080p_9Mbps_frame_4_wavefront_2_vs_default_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseManualTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexo, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoWpp<2>, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps_wavefront_2_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoWpp<4>, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps_wavefront_4_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFrames<2>, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps_frame_parallel_2_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFrames<4>, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps_frame_parallel_4_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFrames<8>, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps_frame_parallel_8_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFramesWpp<4>, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps_frame_parallel_4_wavefront_2_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoPortable, Stream720p)
    ->Name("VexoVC1_720p_1.5Mbps_portable_kernels")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeFfmpeg, Stream720p)
    ->Name("FFmpegHEVC_720p_1.5Mbps_1thread")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexo, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoWpp<2>, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps_wavefront_2_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoWpp<4>, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps_wavefront_4_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFrames<2>, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps_frame_parallel_2_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFrames<4>, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps_frame_parallel_4_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFrames<8>, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps_frame_parallel_8_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoFramesWpp<4>, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps_frame_parallel_4_wavefront_2_threads")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeVexoPortable, Stream1080p)
    ->Name("VexoVC1_1080p_9Mbps_portable_kernels")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, DecodeFfmpeg, Stream1080p)
    ->Name("FFmpegHEVC_1080p_9Mbps_1thread")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace vexovc1_bench
