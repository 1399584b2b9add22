// The decode node with the system's own decoder factory (FFmpeg's H.264
// decoder on this platform) over x264 streams fed like the jitter buffer
// would: every picture's cropped planes equal ffmpeg's framemd5 of the same
// stream, each picture keeps its unit's RTP timestamp, and behind the render
// node a B-frame stream arrives in ffprobe's presentation order.
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_sink_holder.h"
#include "tests/video/decoder/decoder_test_support.h"
#include "tests/video/nodes/video_decode_test_doubles.h"
#include "video/nodes/nbr_video_decode_node.h"
#include "video/nodes/nbr_video_render_node.h"

namespace nbr {
namespace video_decode_oracle_test {

constexpr int32_t kOraclePipelineId = 52;

class Md5Sink : public NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<NBRVideoFrame> frame) override {
    md5s.push_back(decoder_test::PictureMd5(*frame));
    return 0;
  }
  std::vector<std::string> md5s;
};

struct OracleRig {
  OracleRig()
      : context(0),
        description{kOraclePipelineId, 8},
        pipeline(nullptr, &context, "vdec", &manager, &description) {
    context.add_video_recv_pipeline(kOraclePipelineId, true);
    // Software from the start, so no hardware attempt is logged per stream.
    context.video_recv_settings().decode.hardware_start_delay_ms = 1 << 30;
    NBRVideoDecodeNodeSettings settings;
    settings.pipeline_id = kOraclePipelineId;
    node = std::make_unique<NBRVideoDecodeNode>(nullptr, settings);
    node->set_pipeline(&pipeline);
  }
  ~OracleRig() { node->set_state(kNull); }

  NBRGlobalContext context;
  NBRMessageManager manager;
  NBRPipelineDescription description;
  NBRPipeline pipeline;
  std::unique_ptr<NBRVideoDecodeNode> node;
};

TEST(DecodeNodeOracleTest, PicturesEqualFfmpegFrameMd5) {
  const char* const streams[] = {
      "x264_64x48_baseline.h264",
      "x264_96x64_main_cabac.h264",
      "x264_128x72_high_8x8_slices.h264",
      "x264_size_change_64x48_96x64.h264",
      "x264_34x18_odd.h264",
      "testsrc2_160x90_bf2.h264",
  };
  for (const char* name : streams) {
    SCOPED_TRACE(name);
    bool ok = false;
    const std::map<size_t, std::string> reference =
        decoder_test::ReferenceMd5ByOffset(decoder_test::DataPath(name), &ok);
    ASSERT_TRUE(ok)
        << "ffmpeg and ffprobe are needed (scripts/install_deps.sh)";
    const std::vector<decoder_test::AccessUnit> units =
        decoder_test::LoadAccessUnits(name, false);
    ASSERT_FALSE(units.empty());

    OracleRig rig;
    video_decode_test::FrameSink sink;
    NBRNode::connect(rig.node.get(), {}, &sink, {}, 1);
    sink.set_state(kReady);
    sink.set_state(kPlaying);
    ASSERT_EQ(0, rig.node->set_state(kReady));
    ASSERT_EQ(0, rig.node->set_state(kPlaying));
    ASSERT_EQ("FFmpeg", rig.node->decoder_info().implementation_name);

    std::map<uint32_t, size_t> offset_of_rtp;
    for (size_t i = 0; i < units.size(); ++i) {
      auto unit = decoder_test::MakeUnit(units[i].data, 0,
                                         static_cast<int64_t>(i + 1) * 1000000,
                                         units[i].key);
      const uint32_t rtp = static_cast<uint32_t>(i) * 3000;
      unit->encoded_video_info()->rtp_timestamp = rtp;
      offset_of_rtp[rtp] = units[i].offset;
      EXPECT_EQ(0, rig.node->decode_frame(unit.get())) << i;
    }
    // Nothing flushes the decoder at the end: the pictures of its reordering
    // delay stay in it (up to four for the B-frame stream once its VUI was
    // rewritten), every other one came.
    EXPECT_GE(sink.frames.size() + 4, units.size());
    ASSERT_FALSE(sink.frames.empty());
    for (const auto& frame : sink.frames) {
      const auto rtp = static_cast<uint32_t>(frame->rtp_timestamp());
      ASSERT_EQ(1u, offset_of_rtp.count(rtp));
      EXPECT_EQ(decoder_test::ReferenceAt(reference, offset_of_rtp[rtp]),
                decoder_test::PictureMd5(*frame))
          << "rtp " << rtp;
    }
  }
}

// Pictures of a stream with two B-frames between references, decoded and
// rendered, reach the sink in ffprobe's presentation order.
TEST(DecodeNodeOracleTest, BFrameStreamReachesTheSinkInPresentationOrder) {
  const std::string path = decoder_test::DataPath("testsrc2_160x90_bf2.h264");
  bool ok = false;
  const std::string md5_text =
      video_oracle::Run("ffmpeg -hide_banner -v error -i '" + path +
                            "' -pix_fmt yuv420p -f framemd5 - 2>/dev/null",
                        &ok);
  ASSERT_TRUE(ok) << "ffmpeg is needed (scripts/install_deps.sh)";
  std::vector<std::string> presentation;  // framemd5 lists presentation order
  std::istringstream lines(md5_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#') {
      std::string md5 = line.substr(line.rfind(',') + 1);
      while (!md5.empty() && md5.front() == ' ')
        md5.erase(md5.begin());
      presentation.push_back(md5);
    }
  }
  ASSERT_EQ(8u, presentation.size());

  OracleRig rig;
  rig.context.video_recv_settings().decode.bframe_check = true;
  auto md5_sink = std::make_shared<Md5Sink>();
  NBRVideoSinkHolder target(md5_sink);
  NBRVideoRenderNodeSettings render_settings;
  render_settings.pipeline_id = kOraclePipelineId;
  render_settings.render_target = &target;
  NBRVideoRenderNode render(nullptr, render_settings);
  render.set_pipeline(&rig.pipeline);
  NBRNode::connect(rig.node.get(), {}, &render, {}, 1);
  ASSERT_EQ(0, render.set_state(kReady));
  ASSERT_EQ(0, render.set_state(kPlaying));
  ASSERT_EQ(0, rig.node->set_state(kReady));
  ASSERT_EQ(0, rig.node->set_state(kPlaying));

  const std::vector<decoder_test::AccessUnit> units =
      decoder_test::LoadAccessUnits("testsrc2_160x90_bf2.h264", false);
  ASSERT_EQ(8u, units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    auto unit = decoder_test::MakeUnit(
        units[i].data, 0, static_cast<int64_t>(i + 1) * 1000000, units[i].key);
    unit->encoded_video_info()->rtp_timestamp = static_cast<uint32_t>(i) * 9000;
    // x264 with two B-frames: every frame is shown two frame times after it
    // is decoded at most.
    unit->encoded_video_info()->composition_time = 200;
    EXPECT_EQ(0, rig.node->decode_frame(unit.get())) << i;
  }
  ASSERT_GE(md5_sink->md5s.size(), 6u);
  for (size_t i = 0; i < md5_sink->md5s.size(); ++i)
    EXPECT_EQ(presentation[i], md5_sink->md5s[i]) << "picture " << i;
  render.set_state(kNull);
}

}  // namespace video_decode_oracle_test
}  // namespace nbr
