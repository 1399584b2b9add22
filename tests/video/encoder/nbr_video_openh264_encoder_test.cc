#include "video/encoder/nbr_video_openh264_encoder.h"

#include <gtest/gtest.h>
#include <string.h>
#include <wels/codec_api.h>
#include <wels/codec_app_def.h>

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

constexpr uint32_t kOpenH264Baseline = 0x02020100;
constexpr uint32_t kOpenH264High = 0x02050100;

VideoEncoderSettings BaseSettings(int w, int h, int bps) {
  VideoEncoderSettings s;
  s.width = w;
  s.height = h;
  s.framerate = 30;
  s.target_bitrate_bps = bps;
  s.qp_min = 10;
  s.qp_max = 45;
  return s;
}

SEncParamExt Defaults() {
  ISVCEncoder* encoder = nullptr;
  SEncParamExt p;
  memset(&p, 0, sizeof(p));
  if (WelsCreateSVCEncoder(&encoder) == 0 && encoder) {
    encoder->GetDefaultParams(&p);
    WelsDestroySVCEncoder(encoder);
  }
  return p;
}

TEST(OpenH264ParamsTest, PresetAndSliceLengthChooseSlicesAndThreads) {
  struct Case {
    int32_t preset, slice_octets, threads;
    int mode, slice_num, thread_idc, constraint;
  };
  const Case cases[] = {
      // Fast with a usable slice length: size-limited single slices.
      {0, 1200, 0, SM_SIZELIMITED_SLICE, 1, -1, 1200},
      // Lengths outside 100..1360 count as unset: two slices, two threads.
      {0, 99, 0, SM_FIXEDSLCNUM_SLICE, 2, 2, -1},
      {0, 1361, 0, SM_FIXEDSLCNUM_SLICE, 2, 2, -1},
      {1, 0, 0, SM_FIXEDSLCNUM_SLICE, 1, 1, -1},
      {1, 100, 0, SM_SIZELIMITED_SLICE, 1, -1, 100},
      // Slow runs as medium.
      {2, 1360, 0, SM_SIZELIMITED_SLICE, 1, -1, 1360},
      // A thread count overrides, and sets the slice count without a length.
      {1, 0, 3, SM_FIXEDSLCNUM_SLICE, 3, 3, -1},
      {0, 1200, 4, SM_SIZELIMITED_SLICE, 1, 4, 1200},
  };
  for (const Case& c : cases) {
    SEncParamExt p = Defaults();
    VideoEncoderSettings s = BaseSettings(640, 360, 800000);
    s.preset = c.preset;
    s.max_slice_octets = c.slice_octets;
    s.thread_count = c.threads;
    NBRVideoOpenH264Encoder::ApplySettings(s, false, false, &p);
    const SSliceArgument& a = p.sSpatialLayers[0].sSliceArgument;
    SCOPED_TRACE("preset " + std::to_string(c.preset) + " slice " +
                 std::to_string(c.slice_octets) + " threads " +
                 std::to_string(c.threads));
    EXPECT_EQ(static_cast<int>(a.uiSliceMode), c.mode);
    EXPECT_EQ(static_cast<int>(a.uiSliceNum), c.slice_num);
    if (c.thread_idc >= 0) {
      EXPECT_EQ(p.iMultipleThreadIdc, c.thread_idc);
    }
    if (c.constraint >= 0) {
      EXPECT_EQ(static_cast<int>(a.uiSliceSizeConstraint), c.constraint);
    }
  }
}

TEST(OpenH264ParamsTest, MapsRatesProfileContentColourAndBackground) {
  SEncParamExt p = Defaults();
  VideoEncoderSettings s = BaseSettings(1280, 720, 1500000);
  s.content_type = 1;
  s.temporal_layers = 2;
  s.key_frame_interval = 90;
  s.frame_skip_enabled = 0;
  s.color_space_preset = 4;  // BT.709 full range
  s.background_detection_mode = 1;
  s.parameter_set_id_mode = 1;
  NBRVideoOpenH264Encoder::ApplySettings(s, true, false, &p);
  EXPECT_EQ(p.iUsageType, SCREEN_CONTENT_REAL_TIME);
  EXPECT_EQ(p.iEntropyCodingModeFlag, 1);
  EXPECT_EQ(p.sSpatialLayers[0].uiProfileIdc, PRO_HIGH);
  EXPECT_EQ(p.iTargetBitrate, 1500000);
  EXPECT_EQ(p.sSpatialLayers[0].iSpatialBitrate, 1500000);
  EXPECT_EQ(p.iMaxBitrate, 0);
  EXPECT_EQ(p.iRCMode, RC_TIMESTAMP_MODE);
  EXPECT_FLOAT_EQ(p.fMaxFrameRate, 30.0f);
  EXPECT_EQ(p.iTemporalLayerNum, 2);
  EXPECT_EQ(p.uiIntraPeriod, 90u);
  EXPECT_FALSE(p.bEnableFrameSkip);
  EXPECT_EQ(p.iMinQp, 10);
  EXPECT_EQ(p.iMaxQp, 45);
  EXPECT_EQ(p.eSpsPpsIdStrategy, CONSTANT_ID);
  EXPECT_TRUE(p.sSpatialLayers[0].bVideoSignalTypePresent);
  EXPECT_TRUE(p.sSpatialLayers[0].bFullRange);
  EXPECT_TRUE(p.sSpatialLayers[0].bColorDescriptionPresent);
  EXPECT_EQ(p.sSpatialLayers[0].uiColorPrimaries, 1);
  EXPECT_EQ(p.sSpatialLayers[0].uiColorMatrix, 1);
  EXPECT_FALSE(p.bEnableBackgroundDetection);

  // Camera content, no background switch, a key-frame interval of 0 keeps
  // the library's period.
  SEncParamExt q = Defaults();
  const unsigned int default_period = q.uiIntraPeriod;
  VideoEncoderSettings c = BaseSettings(640, 360, 500000);
  c.key_frame_interval = 0;
  c.background_detection_mode = 1;
  c.background_detection_flag = 1;
  NBRVideoOpenH264Encoder::ApplySettings(c, false, false, &q);
  EXPECT_EQ(q.iUsageType, CAMERA_VIDEO_REAL_TIME);
  EXPECT_EQ(q.uiIntraPeriod, default_period);
  EXPECT_EQ(q.bEnableBackgroundDetection,
            Defaults().bEnableBackgroundDetection);
  EXPECT_FALSE(q.sSpatialLayers[0].bVideoSignalTypePresent);
}

TEST(OpenH264EncoderTest, RefusesUseBeforeInitAndBadFrames) {
  NBRVideoOpenH264Encoder encoder(kOpenH264Baseline);
  auto frame = NBRVideoFrame::CreateI420(64, 48);
  EXPECT_EQ(encoder.Encode(frame.get(), 0), kVideoEncoderUninitialized);
  EXPECT_EQ(encoder.SetRates(100000, 30), kVideoEncoderUninitialized);
  EXPECT_EQ(encoder.SetQp(20, 30), kVideoEncoderUninitialized);

  VideoEncoderSettings bad = BaseSettings(64, 48, 0);
  EXPECT_EQ(encoder.InitEncode(bad), kVideoEncoderBadSettings);

  ASSERT_EQ(encoder.InitEncode(BaseSettings(64, 48, 100000)), 0);
  // Initialised but no callback.
  EXPECT_EQ(encoder.Encode(frame.get(), 0), kVideoEncoderUninitialized);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  auto wrong_size = NBRVideoFrame::CreateI420(48, 48);
  EXPECT_EQ(encoder.Encode(wrong_size.get(), 0), kVideoEncoderBadSettings);
  auto nv12 = NBRVideoFrame::CreateNV12(64, 48);
  EXPECT_NE(encoder.Encode(nv12.get(), 0), 0);
  EXPECT_NE(encoder.Encode(nullptr, 0), 0);
  EXPECT_TRUE(callback.outputs.empty());

  EXPECT_EQ(encoder.SetRates(0, 30), kVideoEncoderBadSettings);
  EXPECT_EQ(encoder.SetRates(100000, 0), kVideoEncoderBadSettings);
  EXPECT_EQ(encoder.SetRates(200000, 15), 0);

  VideoEncoderInfo info;
  encoder.GetEncoderInfo(&info);
  EXPECT_EQ(info.implementation_name, "OpenH264");
  EXPECT_EQ(info.hardware, 0);
  EXPECT_EQ(info.max_temporal_layers, 4);
  EXPECT_EQ(info.ltr_recovery_support, 0);
  EXPECT_EQ(info.max_framerate, 30);
  EXPECT_EQ(info.pixel_formats, std::set<int32_t>({kPixelFormatI420}));

  EXPECT_EQ(encoder.Release(), 0);
  EXPECT_EQ(encoder.Encode(frame.get(), 0), kVideoEncoderUninitialized);
}

class OpenH264OracleTest : public ::testing::Test {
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

TEST_F(OpenH264OracleTest, KeyFramesFallWhereRequestedAndQualityHolds) {
  const int w = 320, h = 180, n = 30;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoOpenH264Encoder encoder(kOpenH264High);
  CollectingCallback callback;
  VideoEncoderSettings s = BaseSettings(w, h, 600000);
  s.frame_skip_enabled = 0;
  ASSERT_EQ(encoder.InitEncode(s), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  for (int i = 0; i < n; ++i) {
    // Frame 0 is forced whatever the request; 12 and 25 are requested; a
    // request 5 without long-term references is a normal frame.
    const int request = (i == 12 || i == 25) ? 1 : (i == 7 ? 5 : 0);
    ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(), request), 0);
  }
  ASSERT_EQ(callback.outputs.size(), static_cast<size_t>(n));
  EXPECT_TRUE(callback.errors.empty());
  std::vector<int> ours;
  for (int i = 0; i < n; ++i) {
    const auto& o = callback.outputs[i];
    ours.push_back(o.picture_type == 1 ? 1 : 0);
    EXPECT_EQ(o.timestamp_ns, (1000 + int64_t{i} * 33) * 1000000);
    EXPECT_EQ(o.width, w);
    EXPECT_EQ(o.height, h);
    // Every NAL unit behind a four-octet start code, one fragment each.
    for (const auto& f : o.fragments) {
      ASSERT_GE(f.offset, 4u);
      EXPECT_EQ(0, memcmp(&o.payload[f.offset - 4], "\0\0\0\1", 4));
    }
  }
  std::vector<int> expected(n, 0);
  expected[0] = expected[12] = expected[25] = 1;
  EXPECT_EQ(ours, expected);
  EXPECT_EQ(callback.outputs[7].picture_type, 2);

  const std::string stream = Write("openh264.h264", callback.AnnexB());
  EXPECT_EQ(encoder_test::KeyFrames(stream), expected);
  const std::string source = Write("source.yuv", yuv);
  // Floor recorded with: ffmpeg -f h264 -i openh264.h264 -f rawvideo
  // -pix_fmt yuv420p -s 320x180 -i source.yuv -lavfi
  // "[0:v]setpts=N/(30*TB)[a];[1:v]setpts=N/(30*TB)[b];[a][b]psnr" -f null -
  // (47.0 dB at 600 kbit/s; the floor leaves 3 dB).
  EXPECT_GT(encoder_test::Psnr(stream, source, w, h), 44.0);
  // The CABAC high profile reaches the stream.
  const auto trace = video_oracle::TraceHeaders(stream, "h264");
  const auto profiles = video_oracle::Values(trace, "profile_idc");
  ASSERT_FALSE(profiles.empty());
  EXPECT_EQ(profiles[0], 100);
  EXPECT_EQ(video_oracle::Values(trace, "entropy_coding_mode_flag")[0], 1);
}

TEST_F(OpenH264OracleTest, SizeLimitedSlicesStayWithinTheLimit) {
  const int w = 640, h = 360, n = 4;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoOpenH264Encoder encoder(kOpenH264Baseline);
  CollectingCallback callback;
  VideoEncoderSettings s = BaseSettings(w, h, 3000000);
  s.preset = 0;
  s.max_slice_octets = 1200;
  s.thread_count = 0;
  s.frame_skip_enabled = 0;
  ASSERT_EQ(encoder.InitEncode(s), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(), 0), 0);
  ASSERT_EQ(callback.outputs.size(), static_cast<size_t>(n));
  size_t slices = 0;
  for (const auto& o : callback.outputs) {
    for (const auto& f : o.fragments) {
      const int type = o.payload[f.offset] & 0x1F;
      if (type == 1 || type == 5) {
        ++slices;
        EXPECT_LE(f.length, 1200u);
      }
    }
  }
  // A 640x360 key frame at this rate does not fit in one 1200-octet slice.
  EXPECT_GT(slices, static_cast<size_t>(n));
  const std::string stream = Write("slices.h264", callback.AnnexB());
  const auto trace = video_oracle::TraceHeaders(stream, "h264");
  EXPECT_EQ(video_oracle::Values(trace, "first_mb_in_slice").size(), slices);
}

TEST_F(OpenH264OracleTest, TemporalLayersAndColourReachTheStream) {
  const int w = 160, h = 96, n = 9;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoOpenH264Encoder encoder(kOpenH264Baseline);
  CollectingCallback callback;
  VideoEncoderSettings s = BaseSettings(w, h, 300000);
  s.temporal_layers = 2;
  s.color_space_preset = 3;  // BT.709 limited
  s.frame_skip_enabled = 0;
  ASSERT_EQ(encoder.InitEncode(s), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(), 0), 0);
  ASSERT_EQ(callback.outputs.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(callback.outputs[i].temporal_id, i % 2) << "frame " << i;

  const std::string stream = Write("svc.h264", callback.AnnexB());
  const auto trace = video_oracle::TraceHeaders(stream, "h264");
  ASSERT_FALSE(video_oracle::Values(trace, "colour_primaries").empty());
  EXPECT_EQ(video_oracle::Values(trace, "video_full_range_flag")[0], 0);
  EXPECT_EQ(video_oracle::Values(trace, "colour_primaries")[0], 1);
  EXPECT_EQ(video_oracle::Values(trace, "transfer_characteristics")[0], 1);
  EXPECT_EQ(video_oracle::Values(trace, "matrix_coefficients")[0], 1);
}

TEST_F(OpenH264OracleTest, SetQpReinitialisesOnlyForANewRange) {
  const int w = 160, h = 96, n = 4;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoOpenH264Encoder encoder(kOpenH264Baseline);
  CollectingCallback callback;
  VideoEncoderSettings s = BaseSettings(w, h, 300000);
  s.frame_skip_enabled = 0;
  ASSERT_EQ(encoder.InitEncode(s), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, 0).get(), 0), 0);
  // The same range: the library encoder stays, the next frame is a delta.
  EXPECT_EQ(encoder.SetQp(s.qp_min, s.qp_max), 0);
  ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, 1).get(), 0), 0);
  // A new range re-creates the library encoder, whose first frame is an IDR.
  EXPECT_EQ(encoder.SetQp(20, 30), 0);
  ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, 2).get(), 0), 0);
  ASSERT_EQ(callback.outputs.size(), 3u);
  EXPECT_EQ(callback.outputs[0].picture_type, 1);
  EXPECT_EQ(callback.outputs[1].picture_type, 2);
  EXPECT_EQ(callback.outputs[2].picture_type, 1);
}

TEST_F(OpenH264OracleTest, SmallIdrDecisionAndRecoveryRequestsWithoutLtrIds) {
  const int w = 160, h = 96, n = 4;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoOpenH264Encoder encoder(kOpenH264Baseline);
  int64_t now = 10000;
  encoder.set_clock_for_testing([&now] { return now; });
  CollectingCallback callback;
  // 50 kbit/s / (96 x 30) = 17 bits, below the threshold of 37.
  VideoEncoderSettings s = BaseSettings(w, h, 50000);
  s.small_idr_enabled = 1;
  s.long_term_ref_enabled = 1;
  s.frame_skip_enabled = 0;
  ASSERT_EQ(encoder.InitEncode(s), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  struct Step {
    int64_t now;
    int32_t request;
    bool small;
  };
  // The first key frame has no earlier one within the window; a key frame
  // 1 s later is a small one; 3 s after that it is not.
  const Step steps[] = {{10000, 0, false}, {11000, 1, true}, {14000, 1, false}};
  int i = 0;
  for (const Step& step : steps) {
    now = step.now;
    ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, i++).get(), step.request), 0);
    EXPECT_EQ(encoder.last_small_idr_decision(), step.small) << step.now;
  }
  // The stock library returns no LTR ids: a recovery request is a normal
  // frame.
  ASSERT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(),
                           kVideoFrameRequestLtrRecovery),
            0);
  ASSERT_EQ(callback.outputs.size(), 4u);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(callback.outputs[k].picture_type, 1);
  EXPECT_EQ(callback.outputs[3].picture_type, 2);
  EXPECT_EQ(callback.outputs[3].recovery, 0);
}

// Keeps every unit alive, as a consumer that holds too many would.
class HoldingCallback : public NBRVideoEncodedImageCallback {
 public:
  int32_t on_encoded_image(std::unique_ptr<NBRBuffer> unit) override {
    held.push_back(std::move(unit));
    return 0;
  }
  void on_encode_error(int32_t code) override { errors.push_back(code); }
  std::vector<std::unique_ptr<NBRBuffer>> held;
  std::vector<int32_t> errors;
};

TEST_F(OpenH264OracleTest, LostOutputIsReportedAndEncodeStillSucceeds) {
  const int w = 160, h = 96, n = 12;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoOpenH264Encoder encoder(kOpenH264Baseline);
  HoldingCallback callback;
  VideoEncoderSettings s = BaseSettings(w, h, 300000);
  s.frame_skip_enabled = 0;
  ASSERT_EQ(encoder.InitEncode(s), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(), 0), 0);
  // At most 10 payloads exist; the 11th and 12th frames find none.
  EXPECT_EQ(callback.held.size(), 10u);
  EXPECT_EQ(callback.errors, std::vector<int32_t>({kVideoEncoderOutputLost,
                                                   kVideoEncoderOutputLost}));
  // Letting units go makes room again.
  callback.held.clear();
  EXPECT_EQ(encoder.Encode(FrameAt(yuv, w, h, 0).get(), 0), 0);
  EXPECT_EQ(callback.held.size(), 1u);
}

TEST_F(OpenH264OracleTest, SkippedFrameReportsLostOutput) {
  const int w = 320, h = 180, n = 20;
  const std::vector<uint8_t> yuv = MakeSource(dir_, w, h, n);
  ASSERT_FALSE(yuv.empty());
  NBRVideoOpenH264Encoder encoder(kOpenH264Baseline);
  CollectingCallback callback;
  // Far too few bits for the picture: rate control skips frames.
  VideoEncoderSettings s = BaseSettings(w, h, 2000);
  s.qp_min = 0;
  s.qp_max = 20;
  ASSERT_EQ(encoder.InitEncode(s), 0);
  encoder.RegisterEncodeCompleteCallback(&callback);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(encoder.Encode(FrameAt(yuv, w, h, i).get(), 0), 0);
  ASSERT_FALSE(callback.errors.empty());
  for (int32_t e : callback.errors)
    EXPECT_EQ(e, kVideoEncoderOutputLost);
  EXPECT_EQ(callback.outputs.size() + callback.errors.size(),
            static_cast<size_t>(n));
}

}  // namespace
}  // namespace nbr
