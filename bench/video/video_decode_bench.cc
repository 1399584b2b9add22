// Single-thread decoding of a 720p x264 stream (ultrafast, zerolatency,
// 1.5 Mb/s) and a 720p x265 stream, both encoded by ffmpeg when the
// benchmark starts: bare libavcodec with its default picture buffers next to
// NBRVideoSwFFmpegDecoder (pooled frames, zero copy) and the two decode
// nodes over it (the receive-side decode node pulling from a stub jitter
// buffer on its own thread, the external-stream decode node taking pushed
// units through its queue; both push the pictures to a null sink), and bare
// vexovc1_dec_decode next to NBRVideoVexoVC1Decoder (one plane copy into a
// pooled frame). After the run the wrapper overhead against the bare decoder
// of the same run is printed, with the reference figure beside it.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "benchmark/benchmark.h"
#include "codecs/vexovc1/vexovc1_decoder.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/decoder/nbr_video_decoder_factory.h"
#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"
#include "video/decoder/nbr_video_vexovc1_decoder.h"
#include "video/nodes/nbr_video_decode_node.h"
#include "video/nodes/nbr_video_ext_stream_decode_node.h"

namespace {

struct DecodeBenchUnit {
  std::vector<uint8_t> octets;  // followed by zeroed padding for libavcodec
  size_t size = 0;
  bool key = false;
};

std::vector<DecodeBenchUnit> EncodeAndSplit(const std::string& encoder_args,
                                            const std::string& format,
                                            bool hevc) {
  std::vector<DecodeBenchUnit> units;
  char dir[] = "/tmp/video_decode_bench_XXXXXX";
  if (mkdtemp(dir) == nullptr)
    return units;
  const std::string path = std::string(dir) + "/720p." + format;
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -f lavfi -i "
      "testsrc2=size=1280x720:rate=30 -frames:v 150 " +
      encoder_args + " -f " + format + " -y '" + path + "' >/dev/null 2>&1";
  const int status = system(command.c_str());
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  unlink(path.c_str());
  rmdir(dir);
  if (status != 0)
    return units;
  const std::vector<nbr::NaluIndex> nalus =
      nbr::FindNaluIndices(stream.data(), stream.size());
  size_t start = nalus.empty() ? 0 : nalus[0].start_offset;
  bool seen_vcl = false;
  bool key = false;
  auto flush = [&](size_t end) {
    DecodeBenchUnit unit;
    unit.octets.assign(stream.begin() + start, stream.begin() + end);
    unit.size = unit.octets.size();
    unit.octets.resize(unit.size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    unit.key = key;
    units.push_back(std::move(unit));
    start = end;
    seen_vcl = false;
    key = false;
  };
  for (const nbr::NaluIndex& nalu : nalus) {
    if (nalu.payload_size < 3)
      continue;
    const uint8_t* p = stream.data() + nalu.payload_start_offset;
    const int type = hevc ? (p[0] >> 1) & 0x3f : p[0] & 0x1f;
    const bool vcl = hevc ? type < 32 : (type >= 1 && type <= 5);
    const bool first_slice = vcl && (p[hevc ? 2 : 1] & 0x80) != 0;
    if (seen_vcl && (!vcl || first_slice))
      flush(nalu.start_offset);
    seen_vcl = seen_vcl || vcl;
    key = key || (hevc ? (type >= 16 && type <= 21) : type == 5);
  }
  if (start < stream.size())
    flush(stream.size());
  return units;
}

const std::vector<DecodeBenchUnit>& H264Units() {
  static const auto* units = new std::vector<DecodeBenchUnit>(EncodeAndSplit(
      "-c:v libx264 -preset ultrafast -tune zerolatency -b:v 1500k", "h264",
      false));
  return *units;
}

const std::vector<DecodeBenchUnit>& HevcUnits() {
  static const auto* units = new std::vector<DecodeBenchUnit>(EncodeAndSplit(
      "-c:v libx265 -preset ultrafast -tune zerolatency -b:v 1500k "
      "-x265-params log-level=error",
      "hevc", true));
  return *units;
}

bool HaveUnits(benchmark::State& state,
               const std::vector<DecodeBenchUnit>& units) {
  if (units.empty()) {
    state.SkipWithError("ffmpeg with libx264/libx265 is needed");
    return false;
  }
  return true;
}

std::vector<std::unique_ptr<nbr::NBRBuffer>> MakeBenchBuffers(
    const std::vector<DecodeBenchUnit>& units,
    uint8_t codec) {
  std::vector<std::unique_ptr<nbr::NBRBuffer>> buffers;
  int64_t ts = 0;
  for (const DecodeBenchUnit& unit : units) {
    auto buffer = nbr::NBRBuffer::Create(nbr::kEncodedVideo);
    buffer->set_timestamp_ns(ts += 33333333);
    buffer->encoded_video_info()->codec_type = codec;
    buffer->encoded_video_info()->picture_type = unit.key ? 1 : 2;
    buffer->append_memory(
        nbr::StreamMemory::FromAnnexB(unit.octets.data(), unit.size));
    buffers.push_back(std::move(buffer));
  }
  return buffers;
}

class CountingSink : public nbr::NBRVideoDecoderCallback {
 public:
  int32_t on_decoded_image(std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    benchmark::DoNotOptimize(frame->plane_data(0));
    ++pictures;
    return 0;
  }
  void on_decode_error(int32_t) override {}
  int64_t pictures = 0;
};

void BM_BareLibavcodecH264(benchmark::State& state) {
  const auto& units = H264Units();
  if (!HaveUnits(state, units))
    return;
  av_log_set_level(AV_LOG_QUIET);
  int64_t pictures = 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    for (const DecodeBenchUnit& unit : units) {
      packet->data = const_cast<uint8_t*>(unit.octets.data());
      packet->size = static_cast<int>(unit.size);
      if (avcodec_send_packet(context, packet) < 0)
        continue;
      while (avcodec_receive_frame(context, frame) == 0) {
        ++pictures;
        av_frame_unref(frame);
      }
    }
    avcodec_free_context(&context);
  }
  av_frame_free(&frame);
  packet->data = nullptr;
  packet->size = 0;
  av_packet_free(&packet);
  state.SetItemsProcessed(pictures);
}

void BM_SwFFmpegDecoderH264(benchmark::State& state) {
  const auto& units = H264Units();
  if (!HaveUnits(state, units))
    return;
  av_log_set_level(AV_LOG_QUIET);
  const auto buffers = MakeBenchBuffers(units, 0);
  CountingSink sink;
  for (auto _ : state) {
    nbr::NBRVideoSwFFmpegDecoder decoder(0x02050100);
    nbr::NBRVideoDecoderSettings settings;
    settings.thread_count = 1;
    decoder.init(settings);
    decoder.register_callback(&sink);
    for (const auto& buffer : buffers)
      decoder.decode(buffer.get());
  }
  state.SetItemsProcessed(sink.pictures);
}

// The stub jitter buffer: hands its queued units to pulls.
class StubJitterBuffer : public nbr::NBRNode {
 public:
  int32_t on_pull(nbr::NBROutputPort*,
                  std::unique_ptr<nbr::NBRBuffer>& out,
                  const nbr::NBRPullRequest&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (units_.empty())
      return 1003;
    out = std::move(units_.front());
    units_.pop_front();
    return 0;
  }
  void Add(std::unique_ptr<nbr::NBRBuffer> unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    units_.push_back(std::move(unit));
  }

 private:
  std::mutex mutex_;
  std::deque<std::unique_ptr<nbr::NBRBuffer>> units_;
};

// The null sink: counts the pictures and drops them.
class NullSink : public nbr::NBRNode {
 public:
  int32_t on_push(nbr::NBRInputPort*,
                  std::unique_ptr<nbr::NBRBuffer>& buffer) override {
    buffer.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    ++pictures_;
    cv_.notify_all();
    return 0;
  }
  // Waits until `n` pictures arrived in all, or the node went quiet for a
  // second (units the decoder kept); answers the count.
  int64_t WaitFor(int64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (pictures_ < n) {
      const int64_t before = pictures_;
      cv_.wait_for(lock, std::chrono::seconds(1));
      if (pictures_ == before)
        break;
    }
    return pictures_;
  }
  int64_t pictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int64_t pictures_ = 0;
};

std::vector<std::unique_ptr<nbr::NBRBuffer>> CopyBuffers(
    const std::vector<std::unique_ptr<nbr::NBRBuffer>>& buffers) {
  std::vector<std::unique_ptr<nbr::NBRBuffer>> copies;
  for (const auto& buffer : buffers) {
    auto copy = nbr::NBRBuffer::Create(nbr::kEncodedVideo);
    copy->set_timestamp_ns(buffer->timestamp_ns());
    *copy->encoded_video_info() = *buffer->encoded_video_info();
    const auto* memory = buffer->memories()[0]->as_stream_memory();
    copy->append_memory(
        nbr::StreamMemory::FromAnnexB(memory->data(), memory->size()));
    copies.push_back(std::move(copy));
  }
  return copies;
}

// The receive-side decode node: its thread pulls every unit from the stub
// jitter buffer, decodes it with the software FFmpeg decoder and pushes the
// picture to the null sink.
void BM_DecodeNodeH264(benchmark::State& state) {
  const auto& units = H264Units();
  if (!HaveUnits(state, units))
    return;
  av_log_set_level(AV_LOG_QUIET);
  const auto buffers = MakeBenchBuffers(units, 0);
  constexpr int32_t kPipelineId = 3;
  nbr::NBRGlobalContext context(0);
  context.add_video_recv_pipeline(kPipelineId, true);
  nbr::NBRMessageManager manager;
  nbr::NBRPipelineDescription description{kPipelineId, 8};
  nbr::NBRPipeline pipeline(nullptr, &context, "vdec", &manager, &description);
  int64_t pictures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copies = CopyBuffers(buffers);
    StubJitterBuffer source;
    NullSink sink;
    nbr::NBRVideoDecodeNodeSettings settings;
    settings.name = "VDec";
    settings.pipeline_id = kPipelineId;
    settings.shared_object = std::make_shared<nbr::NBRVideoDecoderFactory>();
    nbr::NBRVideoDecodeNode node(nullptr, settings);
    node.set_sleep_for_testing([](int) { std::this_thread::yield(); });
    node.set_pipeline(&pipeline);
    nbr::NBRNode::connect(&source, {}, &node, {}, 1);
    nbr::NBRNode::connect(&node, {}, &sink, {}, 1);
    for (nbr::NBRNode* n : {static_cast<nbr::NBRNode*>(&source),
                            static_cast<nbr::NBRNode*>(&sink)}) {
      n->set_ports_active(true);
      n->set_state(nbr::kReady);
      n->set_state(nbr::kPlaying);
    }
    node.set_ports_active(true);
    state.ResumeTiming();
    node.set_state(nbr::kReady);
    for (auto& copy : copies)
      source.Add(std::move(copy));
    node.set_state(nbr::kPlaying);
    pictures += sink.WaitFor(static_cast<int64_t>(buffers.size()));
    node.set_state(nbr::kNull);
  }
  state.SetItemsProcessed(pictures);
}

// The external-stream decode node: units pushed into its queue (paced so
// that it never overflows), decoded on its own thread, pictures pushed to
// the null sink.
void BM_ExtStreamDecodeNodeH264(benchmark::State& state) {
  const auto& units = H264Units();
  if (!HaveUnits(state, units))
    return;
  av_log_set_level(AV_LOG_QUIET);
  const auto buffers = MakeBenchBuffers(units, 0);
  constexpr int32_t kPipelineId = 4;
  nbr::NBRGlobalContext context(0);
  context.add_video_send_pipeline(kPipelineId, 1, 1);
  nbr::NBRMessageManager manager;
  nbr::NBRPipelineDescription description{kPipelineId, 7};
  nbr::NBRPipeline pipeline(nullptr, &context, "vext", &manager, &description);
  int64_t pictures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copies = CopyBuffers(buffers);
    NullSink sink;
    nbr::NBRVideoExtStreamDecodeSettings settings;
    settings.pipeline_id = kPipelineId;
    nbr::NBRVideoExtStreamDecodeNode node(nullptr, settings);
    node.set_decoder_factory_for_testing(
        std::make_shared<nbr::NBRVideoDecoderFactory>());
    node.set_pipeline(&pipeline);
    nbr::NBRNode::connect(&node, {}, &sink, {}, 1);
    sink.set_ports_active(true);
    sink.set_state(nbr::kReady);
    sink.set_state(nbr::kPlaying);
    node.set_ports_active(true);
    state.ResumeTiming();
    node.set_state(nbr::kReady);
    node.set_state(nbr::kPlaying);
    for (auto& copy : copies) {
      while (node.queued_units() >=
             nbr::NBRVideoExtStreamDecodeNode::kQueueCapacity - 1) {
        std::this_thread::yield();
      }
      std::unique_ptr<nbr::NBRBuffer> unit = std::move(copy);
      node.on_push(nullptr, unit);
    }
    pictures += sink.WaitFor(static_cast<int64_t>(buffers.size()));
    node.set_state(nbr::kNull);
  }
  state.SetItemsProcessed(pictures);
}

void BM_BareVexoVC1(benchmark::State& state) {
  const auto& units = HevcUnits();
  if (!HaveUnits(state, units))
    return;
  int64_t pictures = 0;
  for (auto _ : state) {
    INTERFACE_VC1_PARAM* param = vexovc1_param_new();
    vexovc1_param_set_frame_parallel(param, 0, 0);
    vexovc1_param_set_wpp(param, 0, 0);
    DEC_CONTEXT* decoder = vexovc1_dec_open(param);
    vexovc1_param_free(param);
    INTERFACE_KQFRAME* frame = vexovc1_frame_new();
    INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
    int64_t ts = 0;
    for (const DecodeBenchUnit& unit : units) {
      vexovc1_packet_set(packet, unit.octets.data(),
                         static_cast<int32_t>(unit.size), 0, ts, ts, 0.0f);
      ts += 33333333;
      if (vexovc1_dec_decode(decoder, packet, frame) == 0 &&
          vexovc1_frame_is_ready(frame)) {
        ++pictures;
      }
    }
    vexovc1_packet_free(packet);
    vexovc1_frame_free(frame);
    vexovc1_dec_close(decoder);
  }
  state.SetItemsProcessed(pictures);
}

void BM_VexoVC1DecoderWrapper(benchmark::State& state) {
  const auto& units = HevcUnits();
  if (!HaveUnits(state, units))
    return;
  const auto buffers = MakeBenchBuffers(units, 1);
  CountingSink sink;
  for (auto _ : state) {
    nbr::NBRVideoVexoVC1Decoder decoder(0x0b0b0101);
    decoder.init(nbr::NBRVideoDecoderSettings());
    decoder.register_callback(&sink);
    for (const auto& buffer : buffers)
      decoder.decode(buffer.get());
  }
  state.SetItemsProcessed(sink.pictures);
}

BENCHMARK(BM_BareLibavcodecH264)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwFFmpegDecoderH264)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNodeH264)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtStreamDecodeNodeH264)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BareVexoVC1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VexoVC1DecoderWrapper)->Unit(benchmark::kMillisecond);

// Keeps the frames-per-second figure of every run for the summary.
class DecodeSummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end())
        fps_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double fps(const std::string& name) const {
    auto it = fps_.find(name);
    return it == fps_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> fps_;
};

void PrintOverhead(const DecodeSummaryReporter& reporter,
                   const char* bare,
                   const char* wrapper) {
  const double bare_fps = reporter.fps(bare);
  const double wrapper_fps = reporter.fps(wrapper);
  if (bare_fps <= 0 || wrapper_fps <= 0)
    return;
  printf("%-28s %8.1f fps   %-28s %8.1f fps   overhead %+.1f%%\n", bare,
         bare_fps, wrapper, wrapper_fps, (bare_fps / wrapper_fps - 1) * 100);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  DecodeSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintOverhead(reporter, "BM_BareLibavcodecH264", "BM_SwFFmpegDecoderH264");
  PrintOverhead(reporter, "BM_BareLibavcodecH264",
                "BM_DecodeNodeH264/real_time");
  PrintOverhead(reporter, "BM_BareLibavcodecH264",
                "BM_ExtStreamDecodeNodeH264/real_time");
  PrintOverhead(reporter, "BM_BareVexoVC1", "BM_VexoVC1DecoderWrapper");
  printf(
      "reference: ffmpeg -threads 1 decodes the H.264 stream at about 1900 "
      "fps on this project's machines\n");
  benchmark::Shutdown();
  return 0;
}
