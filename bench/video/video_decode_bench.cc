// Single-thread decoding of a 720p x264 stream (ultrafast, zerolatency,
// 1.5 Mb/s) and a 720p x265 stream, both encoded by ffmpeg when the
// benchmark starts: bare libavcodec with its default picture buffers next to
// NBRVideoSwFFmpegDecoder (pooled frames, zero copy), and bare
// vexovc1_dec_decode next to NBRVideoVexoVC1Decoder (one plane copy into a
// pooled frame). After the run the wrapper overhead against the bare decoder
// of the same run is printed, with the reference figure beside it.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "benchmark/benchmark.h"
#include "codecs/vexovc1/vexovc1_decoder.h"
#include "media_engine/nbr_buffer.h"
#include "media_engine/nbr_video_frame.h"
#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"
#include "video/decoder/nbr_video_vexovc1_decoder.h"
#include "video/nbr_nalu.h"
#include "video/nbr_video_stream_memory.h"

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
  PrintOverhead(reporter, "BM_BareVexoVC1", "BM_VexoVC1DecoderWrapper");
  printf(
      "reference: ffmpeg -threads 1 decodes the H.264 stream at about 1900 "
      "fps on this project's machines\n");
  benchmark::Shutdown();
  return 0;
}
