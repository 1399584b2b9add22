// Per-frame bitstream work of the send side over a 720p x264 stream encoded
// by ffmpeg when the benchmark starts: NAL scan, SHA-1 frame digest, SEI
// append, VUI rewrite of key frames and the QP parse of the first 500
// octets, next to bare OpenSSL SHA-1 over the same octets (the ratio of the
// two is the cost of everything around the digest); and the VexoVC1 parser's
// QP parse of the first 500 octets of each frame of a 720p x265 stream.
#include <openssl/sha.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_get_hash.h"
#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_sei_utils.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "video/nbr_h264_bitstream_parser.h"
#include "video/nbr_vexovc1_bitstream_parser.h"

namespace {

struct BenchFrame {
  std::vector<uint8_t> octets;
  bool key = false;
};

// The frames of a 720p x264 stream, split at each picture's first slice.
const std::vector<BenchFrame>& BenchFrames() {
  static const std::vector<BenchFrame>* frames = [] {
    auto* out = new std::vector<BenchFrame>();
    char dir[] = "/tmp/video_bitstream_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr)
      return out;
    const std::string path = std::string(dir) + "/720p.h264";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -f lavfi -i "
        "testsrc2=size=1280x720:rate=30 -frames:v 60 -c:v libx264 -bf 0 "
        "-g 30 -f h264 -y '" +
        path + "' >/dev/null 2>&1";
    if (system(command.c_str()) != 0)
      return out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    unlink(path.c_str());
    rmdir(dir);
    const std::vector<nbr::NaluIndex> units =
        nbr::FindNaluIndices(stream.data(), stream.size());
    size_t begin = 0;
    bool key = false;
    for (size_t k = 0; k < units.size(); ++k) {
      const uint8_t type = stream[units[k].payload_start_offset] & 0x1F;
      key |= type == 5;
      if (type != 1 && type != 5)
        continue;
      const size_t end =
          k + 1 < units.size() ? units[k + 1].start_offset : stream.size();
      out->push_back(
          {std::vector<uint8_t>(stream.begin() + begin, stream.begin() + end),
           key});
      begin = end;
      key = false;
    }
    return out;
  }();
  return *frames;
}

void BM_SendSideBitstreamWork(benchmark::State& state) {
  const std::vector<BenchFrame>& frames = BenchFrames();
  if (frames.empty()) {
    state.SkipWithError("ffmpeg with libx264 is needed");
    return;
  }
  nbr::StreamMemoryPool pool(1, 10, 256 * 1024);
  nbr::H264BitstreamParser parser;
  const std::vector<uint8_t> records = {1, 5, 0, 1, 2, 3, 4, 3, 1, 0};
  size_t i = 0;
  for (auto _ : state) {
    const BenchFrame& frame = frames[i++ % frames.size()];
    std::shared_ptr<nbr::StreamMemory> memory = pool.acquire_cleared();
    for (const nbr::NaluIndex& index :
         nbr::FindNaluIndices(frame.octets.data(), frame.octets.size())) {
      memory->append_nal(frame.octets.data() + index.payload_start_offset,
                         index.payload_size);
    }
    nbr::NBREncodedVideoInfo info;
    info.picture_type = frame.key ? 1 : 2;
    info.video_range = 3;
    if (frame.key)
      nbr::RewriteVui(&info, memory.get());
    parser.ParseBitstream(memory->data(),
                          std::min<size_t>(500, memory->size()));
    int qp = 0;
    benchmark::DoNotOptimize(parser.GetLastSliceQp(&qp));
    std::vector<uint8_t> digest =
        nbr::GetEncodedFrameHash(info, *memory, nbr::kHashSha1);
    std::vector<uint8_t> payload = records;
    payload.insert(payload.end(), digest.begin(), digest.end());
    nbr::AppendSeiNal(memory.get(), payload.data(), payload.size(), false,
                      true);
    benchmark::DoNotOptimize(memory->size());
  }
  state.SetLabel("ns per 720p frame");
}
BENCHMARK(BM_SendSideBitstreamWork);

void BM_BareOpensslSha1(benchmark::State& state) {
  const std::vector<BenchFrame>& frames = BenchFrames();
  if (frames.empty()) {
    state.SkipWithError("ffmpeg with libx264 is needed");
    return;
  }
  unsigned char digest[SHA_DIGEST_LENGTH];
  size_t i = 0;
  for (auto _ : state) {
    const BenchFrame& frame = frames[i++ % frames.size()];
    SHA1(frame.octets.data(), frame.octets.size(), digest);
    benchmark::DoNotOptimize(digest[0]);
  }
  state.SetLabel("ns per 720p frame");
}
BENCHMARK(BM_BareOpensslSha1);

// The frames of a 720p x265 stream, each with its parameter sets in front
// on key frames, split at each picture's first slice segment.
const std::vector<BenchFrame>& VexoVC1BenchFrames() {
  static const std::vector<BenchFrame>* frames = [] {
    auto* out = new std::vector<BenchFrame>();
    char dir[] = "/tmp/video_bitstream_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr)
      return out;
    const std::string path = std::string(dir) + "/720p.hevc";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -f lavfi -i "
        "testsrc2=size=1280x720:rate=30 -frames:v 60 -c:v libx265 "
        "-x265-params log-level=error:bframes=0:keyint=30 -f hevc -y '" +
        path + "' >/dev/null 2>&1";
    if (system(command.c_str()) != 0)
      return out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    unlink(path.c_str());
    rmdir(dir);
    const std::vector<nbr::NaluIndex> units =
        nbr::FindNaluIndices(stream.data(), stream.size());
    size_t begin = 0;
    bool key = false;
    for (size_t k = 0; k < units.size(); ++k) {
      const uint8_t type =
          nbr::ParseVexoVC1NaluType(stream[units[k].payload_start_offset]);
      key |= nbr::VexoVC1BitstreamParser::IsIrapNalu(type);
      if (type > 21)
        continue;
      const size_t end =
          k + 1 < units.size() ? units[k + 1].start_offset : stream.size();
      out->push_back(
          {std::vector<uint8_t>(stream.begin() + begin, stream.begin() + end),
           key});
      begin = end;
      key = false;
    }
    return out;
  }();
  return *frames;
}

void BM_VexoVC1SliceQp(benchmark::State& state) {
  const std::vector<BenchFrame>& frames = VexoVC1BenchFrames();
  if (frames.empty()) {
    state.SkipWithError("ffmpeg with libx265 is needed");
    return;
  }
  nbr::VexoVC1BitstreamParser parser;
  // The parameter sets of the first key frame, parsed whole.
  parser.ParseBitstream(frames[0].octets.data(), frames[0].octets.size());
  size_t i = 0;
  for (auto _ : state) {
    const BenchFrame& frame = frames[i++ % frames.size()];
    parser.ParseBitstream(frame.octets.data(),
                          std::min<size_t>(500, frame.octets.size()));
    int qp = 0;
    benchmark::DoNotOptimize(parser.GetLastSliceQp(&qp));
  }
  state.SetLabel("ns per 720p frame");
}
BENCHMARK(BM_VexoVC1SliceQp);

}  // namespace
