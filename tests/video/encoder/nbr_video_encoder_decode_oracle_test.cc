// The two software H.264 encoders, made by the encoder factory, against the
// decode side: every unit they produce decodes with the engine's FFmpeg
// decoder to the pictures ffmpeg makes of the same stream (framemd5), one
// picture per unit, with the unit's timestamp.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/video/decoder/decoder_test_support.h"
#include "tests/video/encoder/encoder_test_util.h"
#include "tests/video/video_oracle_util.h"
#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"
#include "video/encoder/nbr_video_encoder_factory.h"

namespace nbr {
namespace encoder_decode_oracle_test {

// Keeps the MD5 and timestamp of each decoded picture.
class PictureCallback : public NBRVideoDecoderCallback {
 public:
  int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame> frame) override {
    md5s.push_back(decoder_test::PictureMd5(*frame));
    timestamps.push_back(frame->timestamp_ns());
    return 0;
  }
  void on_decode_error(int32_t code) override { errors.push_back(code); }
  std::vector<std::string> md5s;
  std::vector<int64_t> timestamps;
  std::vector<int32_t> errors;
};

struct WrapperCase {
  const char* name;
  uint32_t config;
  int32_t preset;  // 0 fast, 1 medium, 2 slow (CABAC, 8x8 for x264)
  int32_t temporal_layers;
};

// Test names and logs show the case's name, not its bytes.
void PrintTo(const WrapperCase& c, std::ostream* os) {
  *os << c.name;
}

class EncoderDecodeOracleTest : public ::testing::TestWithParam<WrapperCase> {};

TEST_P(EncoderDecodeOracleTest, UnitsDecodeToFfmpegPictures) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh)";
  const WrapperCase& c = GetParam();
  const int w = 320, h = 180, n = 24;
  video_oracle::TempDir dir;
  const std::vector<uint8_t> yuv = encoder_test::MakeSource(dir, w, h, n);
  ASSERT_FALSE(yuv.empty()) << "ffmpeg could not make the testsrc2 source";

  NBRVideoEncoderFactory factory;
  std::unique_ptr<NBRVideoEncoder> encoder = factory.create_encoder(c.config);
  ASSERT_NE(nullptr, encoder) << c.name;
  VideoEncoderSettings settings;
  settings.width = w;
  settings.height = h;
  settings.framerate = 30;
  settings.target_bitrate_bps = 500000;
  settings.max_bitrate_bps = 800000;
  settings.qp_min = 10;
  settings.qp_max = 45;
  settings.preset = c.preset;
  settings.temporal_layers = c.temporal_layers;
  ASSERT_EQ(0, encoder->InitEncode(settings));
  encoder_test::CollectingCallback encoded;
  encoder->RegisterEncodeCompleteCallback(&encoded);
  for (int i = 0; i < n; ++i) {
    // A key frame asked for in the middle of the stream as well.
    ASSERT_EQ(0, encoder->Encode(encoder_test::FrameAt(yuv, w, h, i).get(),
                                 i == 13 ? 1 : 0));
  }
  encoder->Release();
  ASSERT_EQ(static_cast<size_t>(n), encoded.outputs.size());
  EXPECT_TRUE(encoded.errors.empty());

  NBRVideoSwFFmpegDecoder decoder(0x02050100);
  NBRVideoDecoderSettings decoder_settings;
  decoder_settings.thread_count = 1;
  ASSERT_EQ(0, decoder.init(decoder_settings));
  PictureCallback decoded;
  decoder.register_callback(&decoded);
  std::vector<int64_t> unit_timestamps;
  for (const auto& out : encoded.outputs) {
    unit_timestamps.push_back(out.timestamp_ns);
    auto unit = decoder_test::MakeUnit(out.payload, 0, out.timestamp_ns,
                                       out.picture_type == 1);
    EXPECT_EQ(0, decoder.decode(unit.get()));
  }
  decoder.release();
  EXPECT_TRUE(decoded.errors.empty());

  const std::string path = dir.path() + "/wrapper.h264";
  video_oracle::WriteFile(path, encoded.AnnexB());
  const std::string reference =
      video_oracle::Run("ffmpeg -hide_banner -v error -f h264 -i '" + path +
                        "' -pix_fmt yuv420p -f framemd5 - 2>/dev/null");
  std::vector<std::string> expected;
  std::istringstream lines(reference);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::string md5 = line.substr(line.rfind(',') + 1);
    while (!md5.empty() && md5.front() == ' ')
      md5.erase(md5.begin());
    expected.push_back(md5);
  }
  ASSERT_EQ(static_cast<size_t>(n), expected.size());
  EXPECT_EQ(expected, decoded.md5s);
  EXPECT_EQ(unit_timestamps, decoded.timestamps);
}

INSTANTIATE_TEST_SUITE_P(
    Wrappers,
    EncoderDecodeOracleTest,
    ::testing::Values(
        WrapperCase{"OpenH264Medium", kEncoderH264SwBaselineOpenH264, 1, 1},
        WrapperCase{"OpenH264TwoTemporalLayers", kEncoderH264SwBaselineOpenH264,
                    1, 2},
        WrapperCase{"X264Medium", kEncoderH264SwBaselineX264, 1, 1},
        WrapperCase{"X264Slow", kEncoderH264SwBaselineX264, 2, 1}),
    [](const ::testing::TestParamInfo<WrapperCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace encoder_decode_oracle_test
}  // namespace nbr
