// The encode node with the real encoders: testsrc2 frames pushed through
// the node come out as units that ffmpeg decodes, whose pictures equal the
// ones the decode side's own decoder makes of the same units (framemd5), and
// whose PSNR against the source stays above a floor.
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/video/decoder/decoder_test_support.h"
#include "tests/video/encoder/encoder_test_util.h"
#include "tests/video/nodes/video_encode_test_doubles.h"
#include "tests/video/video_oracle_util.h"
#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"
#include "video/nodes/nbr_video_encode_node.h"

namespace nbr {
namespace video_encode_test {

constexpr int32_t kOraclePipelineId = 59;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 30;
// Average PSNR floor of 320x240 testsrc2 at 3 Mbit/s (command in
// encoder_test::Psnr).
constexpr double kPsnrFloorDb = 30.0;

// Keeps the MD5 of each decoded picture and lets the picture go back to
// the decoder's pool.
class Md5Callback : public NBRVideoDecoderCallback {
 public:
  int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame> frame) override {
    md5s.push_back(decoder_test::PictureMd5(*frame));
    return 0;
  }
  void on_decode_error(int32_t code) override { errors.push_back(code); }
  std::vector<std::string> md5s;
  std::vector<int32_t> errors;
};

struct EncoderCase {
  const char* name;
  uint32_t config;
};

class EncodeNodeOracleTest : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncodeNodeOracleTest, UnitsDecodeLikeFfmpegAndKeepQuality) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh)";
  video_oracle::TempDir dir;
  const std::vector<uint8_t> yuv =
      encoder_test::MakeSource(dir, kWidth, kHeight, kFrames);
  ASSERT_FALSE(yuv.empty()) << "ffmpeg could not make the testsrc2 source";

  NBRGlobalContext context(0);
  NBRMessageManager manager;
  NBRPipelineDescription description{kOraclePipelineId, 6};
  NBRPipeline pipeline(nullptr, &context, "venc", &manager, &description);
  context.add_video_send_pipeline(kOraclePipelineId, 1, 1);
  NBRVideoSendSubpipelineContext* send =
      context.find_video_send_subpipeline_context(kOraclePipelineId);
  send->layer_configs.resize(1);
  EncodeLayerConfig& layer = send->layer_configs[0];
  layer.width = kWidth;
  layer.height = kHeight;
  layer.frame_rate = 30;
  // Enough for every frame: the encoders skip none.
  layer.target_bitrate = 3000000;
  layer.max_bitrate = 3000000;
  layer.min_qp = 10;
  layer.max_qp = 45;
  layer.codec = VideoCodecConfigFromWord(GetParam().config);

  UnitSink sink;
  NBRVideoEncodeNodeSettings settings;
  settings.name = "VEnc59_0";
  settings.pipeline_id = kOraclePipelineId;
  auto node = std::make_unique<NBRVideoEncodeNode>(nullptr, settings);
  node->set_pipeline(&pipeline);
  NBRNode::connect(node.get(), {}, &sink, {}, 2);
  sink.set_state(kReady);
  sink.set_state(kPlaying);
  ASSERT_EQ(0, node->set_state(kReady));
  ASSERT_EQ(0, node->set_state(kPlaying));
  for (int i = 0; i < kFrames; ++i) {
    std::unique_ptr<NBRVideoFrame> frame =
        encoder_test::FrameAt(yuv, kWidth, kHeight, i);
    // 40 ms apart: under the layer's 30 fps, so the input limiter keeps all.
    frame->set_timestamp_us(1000000 + int64_t{i} * 40000);
    std::unique_ptr<NBRBuffer> buffer = std::move(frame);
    ASSERT_EQ(0, node->on_push(nullptr, buffer));
    // One frame at a time: the node keeps only the newest waiting frame.
    sink.WaitFor(static_cast<size_t>(i) + 1);
  }
  EXPECT_TRUE(node->implementation_text().find(GetParam().name) == 0)
      << node->implementation_text();
  node->set_state(kNull);
  std::vector<std::unique_ptr<NBRBuffer>> units = sink.Take();
  ASSERT_EQ(static_cast<size_t>(kFrames), units.size());
  EXPECT_EQ(1, units[0]->encoded_video_info()->picture_type);

  std::vector<uint8_t> stream;
  NBRVideoSwFFmpegDecoder decoder(0x02050100);
  NBRVideoDecoderSettings decoder_settings;
  decoder_settings.thread_count = 1;
  ASSERT_EQ(0, decoder.init(decoder_settings));
  Md5Callback decoded;
  decoder.register_callback(&decoded);
  for (const auto& unit : units) {
    const StreamMemory* memory = unit->memory(0)->as_stream_memory();
    ASSERT_NE(nullptr, memory);
    stream.insert(stream.end(), memory->data(),
                  memory->data() + memory->size());
    const std::vector<uint8_t> octets(memory->data(),
                                      memory->data() + memory->size());
    auto copy =
        decoder_test::MakeUnit(octets, 0, unit->timestamp_ns(),
                               unit->encoded_video_info()->picture_type == 1);
    decoder.decode(copy.get());
  }
  const std::string path = dir.path() + "/node.h264";
  video_oracle::WriteFile(path, stream);
  const std::string reference =
      video_oracle::Run("ffmpeg -hide_banner -v error -f h264 -i '" + path +
                        "' -pix_fmt yuv420p -f framemd5 - 2>/dev/null");
  std::vector<std::string> expected;
  std::istringstream lines(reference);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#') {
      std::string md5 = line.substr(line.rfind(',') + 1);
      while (!md5.empty() && (md5.front() == ' '))
        md5.erase(md5.begin());
      expected.push_back(md5);
    }
  }
  ASSERT_EQ(static_cast<size_t>(kFrames), expected.size());
  EXPECT_EQ(expected, decoded.md5s);
  EXPECT_TRUE(decoded.errors.empty());

  const std::string source_path = dir.path() + "/source.yuv";
  const double psnr = encoder_test::Psnr(path, source_path, kWidth, kHeight);
  EXPECT_GT(psnr, kPsnrFloorDb);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders,
    EncodeNodeOracleTest,
    ::testing::Values(EncoderCase{"OpenH264", kEncoderH264SwBaselineOpenH264},
                      EncoderCase{"x264", kEncoderH264SwBaselineX264}),
    [](const ::testing::TestParamInfo<EncoderCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace video_encode_test
}  // namespace nbr
