// Helpers of the encoder tests: testsrc2 source frames made by ffmpeg at
// test time, a callback that keeps the encoded units, Annex B files of them,
// and ffmpeg/ffprobe readings of those files.
#ifndef TESTS_VIDEO_ENCODER_ENCODER_TEST_UTIL_H_
#define TESTS_VIDEO_ENCODER_ENCODER_TEST_UTIL_H_

#include <stdint.h>
#include <string.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/video/video_oracle_util.h"
#include "video/encoder/nbr_video_encoder.h"

namespace nbr {
namespace encoder_test {

// Raw yuv420p frames of testsrc2 (rate 30); empty when ffmpeg fails.
inline std::vector<uint8_t> MakeSource(const video_oracle::TempDir& dir,
                                       int width,
                                       int height,
                                       int frames) {
  const std::string path = dir.path() + "/source.yuv";
  bool ok = false;
  video_oracle::Run(
      "ffmpeg -hide_banner -loglevel error -f lavfi -i "
      "testsrc2=size=" +
          std::to_string(width) + "x" + std::to_string(height) +
          ":rate=30 -frames:v " + std::to_string(frames) +
          " -pix_fmt yuv420p -f rawvideo -y '" + path + "' 2>&1",
      &ok);
  return ok ? video_oracle::ReadFile(path) : std::vector<uint8_t>();
}

// Frame `index` of a yuv420p file as an I420 CPU frame, timestamp 33 ms
// apart starting at 1 s.
inline std::unique_ptr<NBRVideoFrame> FrameAt(const std::vector<uint8_t>& yuv,
                                              int width,
                                              int height,
                                              int index) {
  auto frame = NBRVideoFrame::CreateI420(width, height);
  const size_t y_size = static_cast<size_t>(width) * height;
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  const size_t c_size = static_cast<size_t>(cw) * ch;
  const uint8_t* src = yuv.data() + index * (y_size + 2 * c_size);
  for (int r = 0; r < height; ++r)
    memcpy(frame->plane_data(0) + r * frame->stride(0), src + r * width, width);
  for (int p = 1; p < 3; ++p) {
    const uint8_t* plane = src + y_size + (p - 1) * c_size;
    for (int r = 0; r < ch; ++r)
      memcpy(frame->plane_data(p) + r * frame->stride(p), plane + r * cw, cw);
  }
  frame->set_timestamp_ns((1000 + int64_t{index} * 33) * 1000000);
  return frame;
}

// Keeps a copy of every encoded unit (payload, fragments, info) and lets
// the unit go, so the encoder's stream-memory pool is never held.
class CollectingCallback : public NBRVideoEncodedImageCallback {
 public:
  struct Output {
    std::vector<uint8_t> payload;
    std::vector<StreamFragment> fragments;
    int32_t picture_type = 0;
    uint8_t temporal_id = 255;
    uint8_t recovery = 0;
    int32_t width = 0;
    int32_t height = 0;
    int64_t timestamp_ns = 0;
  };

  int32_t on_encoded_image(std::unique_ptr<NBRBuffer> unit) override {
    Output out;
    const NBREncodedVideoInfo* info = unit->encoded_video_info();
    out.picture_type = info->picture_type;
    out.temporal_id = info->frame_descriptor.temporal_layer_id;
    out.recovery = info->layer.recovery;
    out.width = info->width;
    out.height = info->height;
    out.timestamp_ns = unit->timestamp_ns();
    if (!unit->memories().empty() && unit->memory(0)->as_stream_memory()) {
      const StreamMemory* m = unit->memory(0)->as_stream_memory();
      out.payload.assign(m->data(), m->data() + m->size());
      out.fragments = m->fragments();
    }
    outputs.push_back(std::move(out));
    return 0;
  }
  void on_encode_error(int32_t code) override { errors.push_back(code); }

  std::vector<uint8_t> AnnexB() const {
    std::vector<uint8_t> out;
    for (const auto& o : outputs)
      out.insert(out.end(), o.payload.begin(), o.payload.end());
    return out;
  }
  // NAL unit types of one output, in order.
  static std::vector<int> NalTypes(const Output& o) {
    std::vector<int> types;
    for (const auto& f : o.fragments)
      types.push_back(o.payload[f.offset] & 0x1F);
    return types;
  }

  std::vector<Output> outputs;
  std::vector<int32_t> errors;
};

// key_frame flags of ffprobe -show_frames, in decoding order.
inline std::vector<int> KeyFrames(const std::string& path) {
  const std::string text = video_oracle::Run(
      "ffprobe -hide_banner -loglevel error -f h264 -show_entries "
      "frame=key_frame -of csv=p=0 '" +
      path + "'");
  std::vector<int> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty())
      out.push_back(std::stoi(line));
  }
  return out;
}

// Average PSNR (dB) of the decoded stream against the raw source, from
// ffmpeg -lavfi psnr with both inputs renumbered frame by frame (a stream
// with timing in its VUI would otherwise be paired by time at another rate);
// -1 on failure.
inline double Psnr(const std::string& stream_path,
                   const std::string& source_path,
                   int width,
                   int height) {
  const std::string text = video_oracle::Run(
      "ffmpeg -hide_banner -f h264 -i '" + stream_path +
      "' -f rawvideo -pix_fmt yuv420p -s " + std::to_string(width) + "x" +
      std::to_string(height) + " -i '" + source_path +
      "' -lavfi \"[0:v]setpts=N/(30*TB)[a];[1:v]setpts=N/(30*TB)[b];[a][b]"
      "psnr\" -f null - 2>&1");
  const size_t at = text.find("average:");
  if (at == std::string::npos)
    return -1;
  return std::stod(text.substr(at + 8));
}

}  // namespace encoder_test
}  // namespace nbr

#endif  // TESTS_VIDEO_ENCODER_ENCODER_TEST_UTIL_H_
