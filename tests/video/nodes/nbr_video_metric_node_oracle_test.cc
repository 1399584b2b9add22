// The metric node with the real decoder factory: an x264 stream of testsrc2
// and its source frames go in, and each picture's Y, U and V PSNR in the
// send statistics equals what ffmpeg's psnr filter reports for the same
// pair of pictures.
#include <stdio.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "tests/video/decoder/decoder_test_support.h"
#include "tests/video/encoder/encoder_test_util.h"
#include "tests/video/video_oracle_util.h"
#include "video/nodes/nbr_video_metric_node.h"

namespace nbr {
namespace metric_node_oracle_test {

constexpr int32_t kOraclePipelineId = 33;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 12;

struct PlanePsnr {
  double y = 0;
  double u = 0;
  double v = 0;
};

// ffmpeg's per-picture PSNR lines ("n:1 ... psnr_y:38.21 psnr_u:...") of a
// stats file, by picture number from 1.
std::map<int, PlanePsnr> ReadStats(const std::string& path) {
  std::map<int, PlanePsnr> out;
  const std::vector<uint8_t> text = video_oracle::ReadFile(path);
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::string line;
  while (std::getline(lines, line)) {
    int n = 0;
    PlanePsnr p;
    const size_t y = line.find("psnr_y:");
    const size_t u = line.find("psnr_u:");
    const size_t v = line.find("psnr_v:");
    if (sscanf(line.c_str(), "n:%d", &n) != 1 || y == std::string::npos ||
        u == std::string::npos || v == std::string::npos) {
      continue;
    }
    p.y = std::stod(line.substr(y + 7));
    p.u = std::stod(line.substr(u + 7));
    p.v = std::stod(line.substr(v + 7));
    out[n] = p;
  }
  return out;
}

TEST(MetricNodeOracleTest, PsnrEqualsFfmpegForTheSamePairs) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh)";
  video_oracle::TempDir dir;
  const std::vector<uint8_t> yuv =
      encoder_test::MakeSource(dir, kWidth, kHeight, kFrames);
  ASSERT_FALSE(yuv.empty()) << "ffmpeg could not make the testsrc2 source";
  const std::string size =
      std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const std::string source = dir.path() + "/source.yuv";
  const std::string stream = dir.path() + "/low.h264";
  // A low rate, so that the pictures differ from the source; no B-frames
  // (pictures come out in decoding order) and a key frame every 4 pictures.
  bool ok = false;
  video_oracle::Run(
      "ffmpeg -hide_banner -loglevel error -f rawvideo "
      "-pix_fmt yuv420p -s " +
          size + " -r 30 -i '" + source +
          "' -c:v libx264 -preset ultrafast -bf 0 -g 4 "
          "-b:v 150k -f h264 -y '" +
          stream + "' 2>&1",
      &ok);
  ASSERT_TRUE(ok) << "ffmpeg could not encode the source with libx264";
  const std::string stats = dir.path() + "/psnr.log";
  video_oracle::Run(
      "ffmpeg -hide_banner -loglevel error -f h264 -i '" + stream +
      "' -f rawvideo -pix_fmt yuv420p -s " + size + " -i '" + source +
      "' -lavfi \"[0:v]setpts=N/(30*TB)[a];[1:v]setpts=N/(30*TB)[b];[a][b]"
      "psnr=stats_file='" +
      stats + "'\" -f null - 2>&1");
  const std::map<int, PlanePsnr> reference = ReadStats(stats);
  ASSERT_EQ(static_cast<size_t>(kFrames), reference.size());

  const std::vector<decoder_test::AccessUnit> units =
      decoder_test::SplitAccessUnits(video_oracle::ReadFile(stream), false);
  ASSERT_EQ(static_cast<size_t>(kFrames), units.size());

  NBRGlobalContext context(0);
  NBRMessageManager manager;
  NBRPipelineDescription description{kOraclePipelineId, 7};
  NBRPipeline pipeline(nullptr, &context, "venc", &manager, &description);
  context.add_video_send_pipeline(kOraclePipelineId, 1, 1);
  NBRVideoSendSubpipelineContext* send =
      context.find_video_send_subpipeline_context(kOraclePipelineId);
  send->metric_flag = true;
  NBRSubPipelineStatistics* statistics =
      context.find_sub_pipeline_statistics(kOraclePipelineId);
  ASSERT_NE(nullptr, statistics);

  NBRVideoMetricNodeSettings settings;
  settings.name = "VMT33_0";
  settings.pipeline_id = kOraclePipelineId;
  settings.stream_index = 0;
  // No shared factory: the node makes the engine's own decoder factory.
  auto node = std::make_unique<NBRVideoMetricNode>(nullptr, settings);
  node->set_manual_decode_for_testing(true);
  node->set_pipeline(&pipeline);
  NBRInputPort* encoded_port = node->create_input_port(
      {{kPortKeyMetricInput, NbrMessageValue::FromInt32(2)}});
  NBRInputPort* source_port = node->create_input_port(
      {{kPortKeyMetricInput, NbrMessageValue::FromInt32(4)}});
  ASSERT_EQ(0, node->set_state(kReady));
  ASSERT_EQ(0, node->set_state(kPlaying));

  auto& samples = *statistics->psnr[0];
  int64_t sums[2][3] = {{0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    std::unique_ptr<NBRVideoFrame> frame =
        encoder_test::FrameAt(yuv, kWidth, kHeight, i);
    const int64_t timestamp_ns = frame->timestamp_ns();
    std::unique_ptr<NBRBuffer> source_frame = std::move(frame);
    ASSERT_EQ(0, node->on_push(source_port, source_frame));
    std::unique_ptr<NBRBuffer> unit =
        decoder_test::MakeUnit(units[i].data, 0, timestamp_ns, units[i].key);
    unit->encoded_video_info()->width = kWidth;
    unit->encoded_video_info()->height = kHeight;
    ASSERT_EQ(0, node->on_push(encoded_port, unit));
    while (node->decode_next_for_testing()) {
    }
    // The new sample of this picture: the growth of the window's sums.
    NbrWindowedSamples* planes = units[i].key ? samples.key : samples.other;
    int64_t* sum = sums[units[i].key ? 0 : 1];
    const PlanePsnr& expected = reference.at(i + 1);
    const double got[3] = {
        static_cast<double>(planes[0].Sum(600000) - sum[0]) / 10,
        static_cast<double>(planes[1].Sum(600000) - sum[1]) / 10,
        static_cast<double>(planes[2].Sum(600000) - sum[2]) / 10};
    // The node keeps tenths of a decibel, ffmpeg prints hundredths.
    EXPECT_NEAR(expected.y, got[0], 0.051);
    EXPECT_NEAR(expected.u, got[1], 0.051);
    EXPECT_NEAR(expected.v, got[2], 0.051);
    for (int p = 0; p < 3; ++p)
      sum[p] = planes[p].Sum(600000);
    // The stream is coded at a low rate: these are real differences, far
    // from the 99.9 dB cap of equal pictures.
    EXPECT_LT(expected.y, 60.0);
  }
  int key_units = 0;
  for (const auto& unit : units)
    key_units += unit.key ? 1 : 0;
  EXPECT_EQ(3, key_units) << "a key frame every 4 pictures";
  node->set_state(kNull);
}

}  // namespace metric_node_oracle_test
}  // namespace nbr
