#include "video/encoder/nbr_video_x264_encoder.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

// clang-format off
#include <x264.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/video/encoder/encoder_test_util.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace {

using encoder_test::CollectingCallback;
using encoder_test::FrameAt;
using encoder_test::MakeSource;

constexpr uint32_t kX264 = 0x03020100;

VideoEncoderSettings Settings(int w, int h, int bps) {
  VideoEncoderSettings s;
  s.width = w;
  s.height = h;
  s.framerate = 30;
  s.target_bitrate_bps = bps;
  s.qp_min = 10;
  s.qp_max = 45;
  return s;
}

TEST(X264ParamsTest, PresetRatesAndVbv) {
  struct Case {
    int32_t preset, bps, vbv_seconds;
    int threads, slices, kbps, vbv_buffer;
  };
  const Case cases[] = {
      {0, 800000, 1, 2, 2, 800, 800},
      {1, 800000, 1, 1, 1, 800, 800},
      {2, 800000, 2, 1, 1, 800, 1600},
      {1, 1500999, 1, 1, 1, 1500, 1500},
  };
  for (const Case& c : cases) {
    VideoEncoderSettings s = Settings(640, 360, c.bps);
    s.preset = c.preset;
    s.vbv_buffer_seconds = c.vbv_seconds;
    x264_param_t p;
    ASSERT_TRUE(NBRVideoX264Encoder::FillParams(s, &p));
    SCOPED_TRACE("preset " + std::to_string(c.preset));
    EXPECT_EQ(p.i_threads, c.threads);
    EXPECT_EQ(p.i_slice_count, c.slices);
    EXPECT_EQ(p.i_slice_count_max, c.slices);
    EXPECT_EQ(p.rc.i_rc_method, X264_RC_ABR);
    EXPECT_EQ(p.rc.i_bitrate, c.kbps);
    EXPECT_EQ(p.rc.i_vbv_max_bitrate, c.kbps);
    EXPECT_EQ(p.rc.i_vbv_buffer_size, c.vbv_buffer);
    EXPECT_EQ(p.rc.i_lookahead, 0);
    EXPECT_EQ(p.i_bframe, 0);
    EXPECT_EQ(p.i_timebase_den, 1000000u);
    EXPECT_EQ(p.rc.i_aq_mode, 0);
  }
  VideoEncoderSettings face = Settings(640, 360, 500000);
  face.face_qp_offsets_enabled = 1;
  face.key_frame_interval = 120;
  x264_param_t p;
  ASSERT_TRUE(NBRVideoX264Encoder::FillParams(face, &p));
  EXPECT_EQ(p.rc.i_aq_mode, 2);
  EXPECT_EQ(p.i_keyint_max, 120);
}

TEST(X264EncoderTest, StockLibraryPassesTheProbeAndRefusesMisuse) {
  ASSERT_TRUE(NBRVideoX264Encoder::Probe());
  NBRVideoX264Encoder encoder(kX264);
  auto frame = NBRVideoFrame::CreateI420(64, 48);
  EXPECT_EQ(encoder.Encode(frame.get(), 0), kVideoEncoderUninitialized);
  EXPECT_EQ(encoder.SetRates(100000, 30), kVideoEncoderUninitialized);
  EXPECT_EQ(encoder.InitEncode(Settings(64, 48, 0)), kVideoEncoderBadSettings);
  ASSERT_EQ(encoder.InitEncode(Settings(64, 48, 100000)), 0);
  EXPECT_EQ(encoder.Encode(frame.get(), 0), kVideoEncoderUninitialized);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  auto wrong = NBRVideoFrame::CreateI420(64, 32);
  EXPECT_EQ(encoder.Encode(wrong.get(), 0), kVideoEncoderBadSettings);
  EXPECT_EQ(encoder.SetRates(0, 30), kVideoEncoderBadSettings);
  // Unchanged rates: nothing to reconfigure.
  EXPECT_EQ(encoder.SetRates(100000, 30), 0);
  EXPECT_EQ(encoder.SetRates(200000, 15), 0);
  EXPECT_EQ(encoder.params()->rc.i_bitrate, 200);
  EXPECT_EQ(encoder.params()->rc.i_vbv_buffer_size, 200);
  EXPECT_EQ(encoder.params()->i_fps_num, 15u);
  VideoEncoderInfo info;
  encoder.GetEncoderInfo(&info);
  EXPECT_EQ(info.implementation_name, "x264");
  EXPECT_EQ(info.max_temporal_layers, 1);
  EXPECT_EQ(info.hardware, 0);
}

class X264OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
        << "ffmpeg is missing: install the Debian package 'ffmpeg'";
    ASSERT_TRUE(video_oracle::HaveTool("ffprobe"))
        << "ffprobe is missing: install the Debian package 'ffmpeg'";
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& d) {
    const std::string path = dir_.path() + "/" + name;
    video_oracle::WriteFile(path, d);
    return path;
  }
  video_oracle::TempDir dir_;
};

TEST_F(X264OracleTest, KeyFramesCarryParameterSetsAndNoSei) {
  const int w = 320, h = 180, n = 30;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoX264Encoder encoder(kX264);
  CollectingCallback callback;
  ASSERT_EQ(encoder.InitEncode(Settings(w, h, 600000)), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(), i == 17 ? 1 : 0), 0);
  // No frame of delay: one unit per frame, in order, with its timestamp.
  ASSERT_EQ(callback.outputs.size(), static_cast<size_t>(n));
  EXPECT_TRUE(callback.errors.empty());
  std::vector<int> ours;
  for (int i = 0; i < n; ++i) {
    const auto& o = callback.outputs[i];
    EXPECT_EQ(o.timestamp_ns, (1000 + int64_t{i} * 33) * 1000000);
    const std::vector<int> types = CollectingCallback::NalTypes(o);
    for (int t : types)
      EXPECT_NE(t, 6) << "SEI in frame " << i;
    ours.push_back(o.picture_type == 1 ? 1 : 0);
    if (o.picture_type == 1) {
      ASSERT_GE(types.size(), 3u);
      EXPECT_EQ(types[0], 7);
      EXPECT_EQ(types[1], 8);
      EXPECT_EQ(types[2], 5);
    }
  }
  std::vector<int> expected(n, 0);
  expected[0] = expected[17] = 1;
  EXPECT_EQ(ours, expected);

  const std::string stream = Write("x264.h264", callback.AnnexB());
  EXPECT_EQ(encoder_test::KeyFrames(stream), expected);
  const auto trace = video_oracle::TraceHeaders(stream, "h264");
  // SPS (the only header with level_idc) before each of the two key frames,
  // plus the demuxer's extradata copy of the first; no SEI at all.
  EXPECT_EQ(video_oracle::Values(trace, "level_idc").size(), 3u);
  EXPECT_TRUE(video_oracle::Values(trace, "last_payload_type_byte").empty());
  const std::string source = Write("source.yuv", yuv);
  // Floor recorded with: ffmpeg -f h264 -i x264.h264 -f rawvideo
  // -pix_fmt yuv420p -s 320x180 -i source.yuv -lavfi
  // "[0:v]setpts=N/(30*TB)[a];[1:v]setpts=N/(30*TB)[b];[a][b]psnr" -f null -
  // (47.6 dB at 600 kbit/s; the floor leaves 3 dB).
  EXPECT_GT(encoder_test::Psnr(stream, source, w, h), 44.5);
}

TEST_F(X264OracleTest, FastPresetCodesTwoSlicesPerPicture) {
  const int w = 320, h = 180, n = 4;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  for (int preset : {0, 1}) {
    NBRVideoX264Encoder encoder(kX264);
    CollectingCallback callback;
    VideoEncoderSettings s = Settings(w, h, 600000);
    s.preset = preset;
    ASSERT_EQ(encoder.InitEncode(s), 0);
    encoder.RegisterEncodeCompleteCallback(&callback);
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(), 0), 0);
    ASSERT_EQ(callback.outputs.size(), static_cast<size_t>(n));
    for (const auto& o : callback.outputs) {
      int slices = 0;
      for (int t : CollectingCallback::NalTypes(o))
        slices += (t == 1 || t == 5) ? 1 : 0;
      EXPECT_EQ(slices, preset == 0 ? 2 : 1) << "preset " << preset;
    }
  }
}

TEST_F(X264OracleTest, FaceOffsetMapReachesTheLibrary) {
  const int w = 320, h = 192;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, 1);
  ASSERT_FALSE(yuv.empty());
  const size_t macroblocks = (w / 16) * (h / 16);
  auto key_frame = [&](std::shared_ptr<std::vector<uint8_t>> map) {
    NBRVideoX264Encoder encoder(kX264);
    CollectingCallback callback;
    VideoEncoderSettings s = Settings(w, h, 1000000);
    s.face_qp_offsets_enabled = 1;
    EXPECT_EQ(encoder.InitEncode(s), 0);
    encoder.RegisterEncodeCompleteCallback(&callback);
    auto frame = FrameAt(yuv, w, h, 0);
    frame->set_extra_data(map);
    EXPECT_EQ(encoder.Encode(frame.get(), 1), 0);
    return callback.outputs.empty() ? std::vector<uint8_t>()
                                    : callback.outputs[0].payload;
  };
  // Faces (lower QP) in the left half, the rest higher.
  auto offsets = [&](size_t count) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(count * sizeof(float));
    for (size_t i = 0; i < count; ++i) {
      const float v =
          (i % (w / 16)) < static_cast<size_t>(w / 32) ? -8.0f : 4.0f;
      memcpy(bytes->data() + i * sizeof(float), &v, sizeof(float));
    }
    return bytes;
  };
  const std::vector<uint8_t> plain = key_frame(nullptr);
  ASSERT_FALSE(plain.empty());
  // The library codes the picture differently with the map.
  EXPECT_NE(key_frame(offsets(macroblocks)), plain);
  // A map for another picture size is not read: the same picture as none.
  EXPECT_EQ(key_frame(offsets(macroblocks / 2)), plain);
}

}  // namespace
}  // namespace nbr
