// Encoding speed of 720p testsrc2 frames at 1.5 Mbit/s on one thread:
// bare libx264 (ultrafast, zerolatency) and bare OpenH264 against the two
// encoder wrappers and the encode node over each (queue, key-frame and rate
// decisions, record matching, VUI rewrite, SEI, statistics), with the
// wrapper and node overhead printed after the run.
//
// Anchor: the x264 command line (--preset ultrafast --tune zerolatency
// --bitrate 1500 --threads 1) encodes the same frames at about 230 fps on
// this project's machines.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// clang-format off
#include <x264.h>
// The OpenH264 header declares the same enumerators as x264's: it lives in
// a namespace of its own here (its functions are extern "C").
namespace wels_api {
#include <wels/codec_api.h>
}  // namespace wels_api
// clang-format on

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <condition_variable>
#include <mutex>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/encoder/nbr_video_encoder.h"
#include "video/encoder/nbr_video_openh264_encoder.h"
#include "video/encoder/nbr_video_x264_encoder.h"
#include "video/nodes/nbr_video_encode_node.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 60;
constexpr int kBitrate = 1500000;

struct Source {
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> frames;
};

Source& GetSource() {
  static Source* source = [] {
    auto* s = new Source();
    char dir[] = "/tmp/video_encode_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr)
      return s;
    const std::string path = std::string(dir) + "/src.yuv";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -f lavfi -i "
        "testsrc2=size=1280x720:rate=30 -frames:v " +
        std::to_string(kFrames) + " -pix_fmt yuv420p -f rawvideo -y '" + path +
        "'";
    if (system(command.c_str()) != 0) {
      fprintf(stderr,
              "ffmpeg is missing: install the Debian package 'ffmpeg'\n");
      return s;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> yuv((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    unlink(path.c_str());
    rmdir(dir);
    const size_t frame_size = kWidth * kHeight * 3 / 2;
    for (int i = 0; i < kFrames && (i + 1) * frame_size <= yuv.size(); ++i) {
      auto frame = nbr::NBRVideoFrame::CreateI420(kWidth, kHeight);
      const uint8_t* src = yuv.data() + i * frame_size;
      for (int r = 0; r < kHeight; ++r)
        memcpy(frame->plane_data(0) + r * frame->stride(0), src + r * kWidth,
               kWidth);
      for (int p = 1; p < 3; ++p) {
        const uint8_t* plane =
            src + kWidth * kHeight + (p - 1) * (kWidth / 2) * (kHeight / 2);
        for (int r = 0; r < kHeight / 2; ++r)
          memcpy(frame->plane_data(p) + r * frame->stride(p),
                 plane + r * (kWidth / 2), kWidth / 2);
      }
      frame->set_timestamp_ns(int64_t{i} * 33333333);
      s->frames.push_back(std::move(frame));
    }
    return s;
  }();
  return *source;
}

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::map<std::string, double>& Fps() {
  static std::map<std::string, double> fps;
  return fps;
}

// Runs `encode(frame index)` once per iteration and records frames/s.
template <typename Fn>
void RunFrames(benchmark::State& state, const std::string& name, Fn encode) {
  Source& source = GetSource();
  if (source.frames.empty()) {
    state.SkipWithError("no source frames");
    return;
  }
  // Thread CPU time: every encoder here runs on the calling thread only, and
  // the machines that run this are shared.
  int64_t count = 0;
  const double start = ThreadCpuSeconds();
  for (auto _ : state) {
    encode(count % static_cast<int64_t>(source.frames.size()), count);
    ++count;
  }
  const double seconds = ThreadCpuSeconds() - start;
  state.SetItemsProcessed(count);
  if (seconds > 0)
    Fps()[name] = count / seconds;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(count),
                                             benchmark::Counter::kIsRate);
}

void BM_BareX264(benchmark::State& state) {
  x264_param_t param;
  x264_param_default_preset(&param, "ultrafast", "zerolatency");
  param.i_width = kWidth;
  param.i_height = kHeight;
  param.i_threads = 1;
  param.i_fps_num = 30;
  param.i_fps_den = 1;
  param.rc.i_rc_method = X264_RC_ABR;
  param.rc.i_bitrate = kBitrate / 1000;
  param.rc.i_vbv_max_bitrate = kBitrate / 1000;
  param.rc.i_vbv_buffer_size = kBitrate / 1000;
  param.i_log_level = X264_LOG_NONE;
  x264_t* encoder = x264_encoder_open(&param);
  x264_picture_t pic;
  RunFrames(state, "bare x264", [&](int64_t i, int64_t n) {
    const nbr::NBRVideoFrame& f = *GetSource().frames[i];
    x264_picture_init(&pic);
    pic.img.i_csp = X264_CSP_I420;
    pic.img.i_plane = 3;
    for (int p = 0; p < 3; ++p) {
      pic.img.i_stride[p] = f.stride(p);
      pic.img.plane[p] = f.plane_data(p);
    }
    pic.i_pts = n;
    x264_nal_t* nals = nullptr;
    int nal_count = 0;
    x264_picture_t out;
    benchmark::DoNotOptimize(
        x264_encoder_encode(encoder, &nals, &nal_count, &pic, &out));
  });
  x264_encoder_close(encoder);
}

void BM_BareOpenH264(benchmark::State& state) {
  using namespace wels_api;  // NOLINT
  wels_api::ISVCEncoder* encoder = nullptr;
  WelsCreateSVCEncoder(&encoder);
  SEncParamExt param;
  encoder->GetDefaultParams(&param);
  param.iUsageType = CAMERA_VIDEO_REAL_TIME;
  param.iPicWidth = kWidth;
  param.iPicHeight = kHeight;
  param.iTargetBitrate = kBitrate;
  param.iRCMode = RC_BITRATE_MODE;
  param.fMaxFrameRate = 30;
  param.iMultipleThreadIdc = 1;
  param.sSpatialLayers[0].iVideoWidth = kWidth;
  param.sSpatialLayers[0].iVideoHeight = kHeight;
  param.sSpatialLayers[0].fFrameRate = 30;
  param.sSpatialLayers[0].iSpatialBitrate = kBitrate;
  param.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  encoder->InitializeExt(&param);
  RunFrames(state, "bare OpenH264", [&](int64_t i, int64_t n) {
    const nbr::NBRVideoFrame& f = *GetSource().frames[i];
    SSourcePicture pic;
    memset(&pic, 0, sizeof(pic));
    pic.iColorFormat = videoFormatI420;
    pic.iPicWidth = kWidth;
    pic.iPicHeight = kHeight;
    pic.uiTimeStamp = n * 33;
    for (int p = 0; p < 3; ++p) {
      pic.iStride[p] = f.stride(p);
      pic.pData[p] = f.plane_data(p);
    }
    SFrameBSInfo info;
    memset(&info, 0, sizeof(info));
    benchmark::DoNotOptimize(encoder->EncodeFrame(&pic, &info));
  });
  encoder->Uninitialize();
  WelsDestroySVCEncoder(encoder);
}

class DroppingCallback : public nbr::NBRVideoEncodedImageCallback {
 public:
  int32_t on_encoded_image(std::unique_ptr<nbr::NBRBuffer> unit) override {
    benchmark::DoNotOptimize(unit.get());
    return 0;
  }
  void on_encode_error(int32_t) override {}
};

void RunWrapper(benchmark::State& state,
                const std::string& name,
                nbr::NBRVideoEncoder* encoder) {
  nbr::VideoEncoderSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.framerate = 30;
  s.target_bitrate_bps = kBitrate;
  s.preset = 1;  // one thread, one slice
  s.thread_count = 1;
  s.stream_buffer_capacity = 256 * 1024;
  if (encoder->InitEncode(s) != 0) {
    state.SkipWithError("InitEncode failed");
    return;
  }
  DroppingCallback callback;
  encoder->RegisterEncodeCompleteCallback(&callback);
  RunFrames(state, name, [&](int64_t i, int64_t n) {
    nbr::NBRVideoFrame* f = GetSource().frames[i].get();
    f->set_timestamp_ns(n * 33333333);
    benchmark::DoNotOptimize(encoder->Encode(f, 0));
  });
  encoder->Release();
}

void BM_X264Wrapper(benchmark::State& state) {
  nbr::NBRVideoX264Encoder encoder(0x03020100);
  RunWrapper(state, "x264 wrapper", &encoder);
}

void BM_OpenH264Wrapper(benchmark::State& state) {
  nbr::NBRVideoOpenH264Encoder encoder(0x02020100);
  RunWrapper(state, "OpenH264 wrapper", &encoder);
}

// Counts the units the encode node pushes and wakes the waiting pusher.
class CountingSink : public nbr::NBRNode {
 public:
  int32_t on_push(nbr::NBRInputPort*,
                  std::unique_ptr<nbr::NBRBuffer>& buffer) override {
    buffer.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    cv_.notify_all();
    return 0;
  }
  void WaitFor(int64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return count_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int64_t count_ = 0;
};

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// One frame at a time through the node: the pusher waits for each unit, so
// the node's thread is the only one encoding. Process CPU time counts the
// node's thread and the (mostly blocked) pusher.
void RunNode(benchmark::State& state, const std::string& name, uint32_t word) {
  Source& source = GetSource();
  if (source.frames.empty()) {
    state.SkipWithError("no source frames");
    return;
  }
  constexpr int32_t kId = 71;
  nbr::NBRGlobalContext context(0);
  nbr::NBRMessageManager manager;
  nbr::NBRPipelineDescription description{kId, 6};
  nbr::NBRPipeline pipeline(nullptr, &context, "bench", &manager, &description);
  context.add_video_send_pipeline(kId, 1, 1);
  nbr::NBRVideoSendSubpipelineContext* send =
      context.find_video_send_subpipeline_context(kId);
  send->layer_configs.resize(1);
  nbr::EncodeLayerConfig& layer = send->layer_configs[0];
  layer.width = kWidth;
  layer.height = kHeight;
  layer.frame_rate = 30;
  layer.target_bitrate = kBitrate;
  layer.max_bitrate = kBitrate;
  layer.codec = nbr::VideoCodecConfigFromWord(word);
  layer.preset = 1;
  CountingSink sink;
  nbr::NBRVideoEncodeNodeSettings settings;
  settings.name = "VEncBench";
  settings.pipeline_id = kId;
  auto node = std::make_unique<nbr::NBRVideoEncodeNode>(nullptr, settings);
  node->set_pipeline(&pipeline);
  nbr::NBRNode::connect(node.get(), {}, &sink, {}, 2);
  sink.set_state(nbr::kReady);
  sink.set_state(nbr::kPlaying);
  node->set_state(nbr::kReady);
  node->set_state(nbr::kPlaying);
  int64_t count = 0;
  const double start = ProcessCpuSeconds();
  for (auto _ : state) {
    const auto& f = source.frames[count % source.frames.size()];
    std::unique_ptr<nbr::NBRVideoFrame> frame = f->ShallowCopy();
    // 40 ms apart keeps every frame under the layer's 30 fps limiter.
    frame->set_timestamp_ns((count + 1) * 40000000);
    std::unique_ptr<nbr::NBRBuffer> buffer = std::move(frame);
    node->on_push(nullptr, buffer);
    ++count;
    sink.WaitFor(count);
  }
  const double seconds = ProcessCpuSeconds() - start;
  node->set_state(nbr::kNull);
  state.SetItemsProcessed(count);
  if (seconds > 0)
    Fps()[name] = count / seconds;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(count),
                                             benchmark::Counter::kIsRate);
}

void BM_X264Node(benchmark::State& state) {
  RunNode(state, "x264 node", 0x03020100);
}

void BM_OpenH264Node(benchmark::State& state) {
  RunNode(state, "OpenH264 node", 0x02020100);
}

BENCHMARK(BM_BareX264)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_X264Wrapper)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareOpenH264)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OpenH264Wrapper)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_X264Node)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_OpenH264Node)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

void PrintOverhead(const char* bare, const char* wrapper) {
  auto& fps = Fps();
  if (!fps.count(bare) || !fps.count(wrapper))
    return;
  printf("%-18s %7.1f fps, %-18s %7.1f fps, overhead %+.1f %%\n", bare,
         fps[bare], wrapper, fps[wrapper],
         (fps[bare] / fps[wrapper] - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf(
      "\n720p testsrc2, 1.5 Mbit/s, one thread (frames per thread CPU "
      "second)\n");
  PrintOverhead("bare x264", "x264 wrapper");
  PrintOverhead("bare OpenH264", "OpenH264 wrapper");
  PrintOverhead("bare x264", "x264 node");
  PrintOverhead("bare OpenH264", "OpenH264 node");
  printf(
      "anchor: x264 CLI --preset ultrafast --tune zerolatency --bitrate "
      "1500 --threads 1: about 230 fps on this project's machines\n");
  return 0;
}
