#include "media_engine/video_quality/nbr_video_quality_controller_impl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_engine/context/nbr_global_config.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_video_quality_controller_impl_test {

constexpr int64_t kFrameMs = 66;  // 15 fps.

// A 1280 x 720, 15 fps, 2 Mbit/s layer without performance limits.
QualityControllerInput Layer720p(int32_t target_bps, int64_t now_ms) {
  QualityControllerInput in;
  in.target_bitrate_bps = target_bps;
  in.width = 1280;
  in.height = 720;
  in.framerate = 15;
  in.max_width = 1280;
  in.max_height = 720;
  in.max_framerate = 15;
  in.max_bitrate_bps = 2000000;
  in.wanted_pixels = 7680 * 7680;
  in.wanted_framerate = 120;
  in.min_pixels = 14400;
  in.min_framerate = 4;
  in.now_ms = now_ms;
  return in;
}

// Runs the controller on a constant target, applying its results to the
// input like the quality analysis does.
class ControllerRun {
 public:
  ControllerRun(NBRVideoQualityControllerImpl* controller,
                QualityControllerInput input)
      : controller_(controller), input_(input) {}

  // Returns the number of frames with a result.
  int Run(int32_t target_bps, int64_t duration_ms) {
    int changes = 0;
    for (int64_t end = input_.now_ms + duration_ms; input_.now_ms < end;
         input_.now_ms += kFrameMs) {
      input_.target_bitrate_bps = target_bps;
      last_ = controller_->Update(input_);
      if (last_.any()) {
        ++changes;
        if (last_.width)
          input_.width = *last_.width;
        if (last_.height)
          input_.height = *last_.height;
        if (last_.framerate)
          input_.framerate = *last_.framerate;
      }
    }
    return changes;
  }
  const QualityControllerInput& input() const { return input_; }

 private:
  NBRVideoQualityControllerImpl* controller_;
  QualityControllerInput input_;
  QualityControllerResult last_;
};

QualityScalerSettings Settings() {
  QualityScalerSettings settings;
  settings.use_qp_smoother = false;
  return settings;
}

TEST(QualityControllerHelpersTest, EvenRootAndRatio) {
  EXPECT_EQ(1280, NBRVideoQualityControllerImpl::EvenRoot(1280.0 * 1280.0));
  // An odd integer part rounds up to the next even number.
  EXPECT_EQ(242, NBRVideoQualityControllerImpl::EvenRoot(241.5 * 241.5));
  EXPECT_EQ(0, NBRVideoQualityControllerImpl::EvenRoot(0.0));
  EXPECT_FLOAT_EQ(2.0f, NBRVideoQualityControllerImpl::Ratio(1.0f, 2.0f));
  EXPECT_FLOAT_EQ(2.0f, NBRVideoQualityControllerImpl::Ratio(2.0f, 1.0f));
}

TEST(NBRVideoQualityControllerImplTest, DefaultTablesOnlyInBalanceMode) {
  NBRVideoQualityControllerImpl balance(kQualityModeBalance, Settings());
  EXPECT_EQ(12u, balance.bitrate_table().size());
  EXPECT_EQ(8u, balance.content_table().size());
  NBRVideoQualityControllerImpl clear(kQualityModeMaintainResolution,
                                      Settings());
  EXPECT_TRUE(clear.bitrate_table().empty());
  EXPECT_TRUE(clear.content_table().empty());
}

TEST(NBRVideoQualityControllerImplTest, Layer1080pMismatchesTheDefaultTable) {
  test::LogCapture log;
  NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
  QualityControllerInput in = Layer720p(2000000, 0);
  in.width = in.max_width = 1920;
  in.height = in.max_height = 1080;
  EXPECT_FALSE(controller.Update(in).any());
  EXPECT_TRUE(log.Contains("bitrate table is mismatch!"));
  EXPECT_EQ(-1, controller.row_index());
}

TEST(NBRVideoQualityControllerImplTest, TableValidityChecks) {
  struct Case {
    const char* name;
    int64_t w, h;
    int32_t fps, max_bps;
    const char* log;
  } const kCases[] = {
      {"fps", 1280, 720, 30, 2000000, "max_framerate: 30"},
      {"bitrate", 1280, 720, 15, 1399999, "max_bitrate: 1399999"},
  };
  for (const Case& c : kCases) {
    test::LogCapture log;
    NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
    QualityControllerInput in = Layer720p(2000000, 0);
    in.max_framerate = c.fps;
    in.framerate = c.fps;
    in.wanted_framerate = 120;
    in.max_bitrate_bps = c.max_bps;
    controller.Update(in);
    EXPECT_EQ(-1, controller.row_index()) << c.name;
    EXPECT_TRUE(log.Contains(c.log)) << c.name << log.All();
  }
  // 1400 kbps, the last 921600 row, is enough.
  NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
  QualityControllerInput in = Layer720p(2000000, 0);
  in.max_bitrate_bps = 1400000;
  const QualityControllerResult result = controller.Update(in);
  EXPECT_EQ(0, controller.row_index());
  EXPECT_EQ(1280, result.width.value_or(0));
  EXPECT_EQ(720, result.height.value_or(0));
  EXPECT_EQ(15, result.framerate.value_or(0));
}

// Down one row only after the 3 s average falls below the midpoint of the
// two rows; up only when the target minus the 5 s spread reaches the row
// above, one row at a time.
TEST(NBRVideoQualityControllerImplTest, BitrateHysteresis) {
  NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
  ControllerRun run(&controller, Layer720p(2000000, 0));
  run.Run(2000000, 4000);
  EXPECT_EQ(0, controller.row_index());
  // One low sample does not move.
  EXPECT_EQ(0, run.Run(400000, kFrameMs));
  EXPECT_EQ(0, run.Run(2000000, 3100));
  EXPECT_EQ(0, controller.row_index());
  // Above the midpoint (1500 kbps) no move, however long.
  EXPECT_EQ(0, run.Run(1510000, 10000));
  EXPECT_EQ(0, controller.row_index());
  // 400 kbps: the 3 s average crosses 1500 kbps after about a second.
  EXPECT_EQ(1, run.Run(400000, 3000));
  EXPECT_EQ(6, controller.row_index());
  EXPECT_EQ(640, run.input().width);
  EXPECT_EQ(360, run.input().height);
  EXPECT_EQ(12, run.input().framerate);
  // Back at 2 Mbit/s: nothing while the 5 s window still holds 400 kbps.
  EXPECT_EQ(0, run.Run(2000000, 4900));
  EXPECT_EQ(6, controller.row_index());
  for (int frame = 0; frame < 5 && controller.row_index() == 6; ++frame)
    run.Run(2000000, kFrameMs);
  EXPECT_EQ(5, controller.row_index());
  // Then one row per frame up to the top.
  for (int expected = 4; expected >= 0; --expected) {
    run.Run(2000000, kFrameMs);
    EXPECT_EQ(expected, controller.row_index());
  }
  EXPECT_EQ(1280, run.input().width);
  EXPECT_EQ(15, run.input().framerate);
}

TEST(NBRVideoQualityControllerImplTest, VexoVC1RowBitrateUsesTheRatio) {
  for (int32_t target : {1230769, 1230768}) {
    NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
    QualityControllerInput in = Layer720p(target, 0);
    in.codec = VideoCodecConfig{kVideoCodecVexoVC1, 1, 11, 11};
    controller.Update(in);
    EXPECT_EQ(target == 1230769 ? 0 : 1, controller.row_index()) << target;
  }
  // Configured ratio.
  NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
  VideoQualityConfig config;
  config.vc1_birate_ratio = 2.0f;
  controller.ApplyQualityConfig(config);
  QualityControllerInput in = Layer720p(800000, 0);
  in.codec = VideoCodecConfig{kVideoCodecVexoVC1, 1, 11, 11};
  controller.Update(in);
  EXPECT_EQ(0, controller.row_index());
}

TEST(NBRVideoQualityControllerImplTest, PerformanceStepReportsAllValues) {
  NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
  QualityControllerInput in = Layer720p(2000000, 0);
  controller.Update(in);
  in.wanted_framerate = 10;
  for (int i = 0; i < 3; ++i) {
    in.now_ms += kFrameMs;
    const QualityControllerResult r = controller.Update(in);
    EXPECT_EQ(1280, r.width.value_or(0));
    EXPECT_EQ(720, r.height.value_or(0));
    EXPECT_EQ(10, r.framerate.value_or(0));
    in.framerate = 10;
  }
  // Wanted pixels of a quarter: the size halves.
  in.wanted_pixels = 230400;
  const QualityControllerResult r = controller.Update(in);
  EXPECT_EQ(640, r.width.value_or(0));
  EXPECT_EQ(360, r.height.value_or(0));
}

TEST(NBRVideoQualityControllerImplTest, ZeroSizeTakesNoResolutionStep) {
  test::LogCapture log;
  NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
  QualityControllerInput in = Layer720p(2000000, 0);
  in.width = 0;
  in.wanted_framerate = 10;
  const QualityControllerResult r = controller.Update(in);
  EXPECT_FALSE(r.width.has_value());
  EXPECT_FALSE(r.height.has_value());
  EXPECT_EQ(10, r.framerate.value_or(0));
  EXPECT_TRUE(log.Contains("no resolution step"));
}

// A controller whose bitrate table is emptied, so that only the QP verdicts
// of a bound scaler act.
class QpControllerTest : public ::testing::Test {
 protected:
  void Make(int32_t mode) {
    controller_ =
        std::make_unique<NBRVideoQualityControllerImpl>(mode, Settings());
    VideoQualityConfig config;
    MutablePreferenceOfMode(&config, mode)->bitrate_table.emplace();
    controller_->ApplyQualityConfig(config);
    scaler_.Configure(Settings());
    controller_->BindScaler(&scaler_);
  }
  // One verdict of `qp` two seconds after the previous one.
  QualityControllerResult Verdict(QualityControllerInput* in, int32_t qp) {
    if (now_ms_ == 0)
      controller_->Update(*in);  // The scaler's first check stores the time.
    for (int i = 0; i < 60; ++i) {
      EncodeFrameResult r;
      r.qp = qp;
      scaler_.ReportFrame(r, now_ms_);
    }
    now_ms_ += 5000;
    in->now_ms = now_ms_;
    QualityControllerResult result = controller_->Update(*in);
    if (result.width)
      in->width = *result.width;
    if (result.height)
      in->height = *result.height;
    if (result.framerate)
      in->framerate = *result.framerate;
    return result;
  }

  std::unique_ptr<NBRVideoQualityControllerImpl> controller_;
  NBRQualityScaler scaler_;
  int64_t now_ms_ = 0;
};

TEST_F(QpControllerTest, BalanceStepsFrameRateThenResolution) {
  Make(kQualityModeBalance);
  QualityControllerInput in = Layer720p(2000000, 0);
  // Row 1 (921600) floors the frame rate at 12: 15 -> 12 first.
  QualityControllerResult r = Verdict(&in, 45);
  EXPECT_EQ(12, r.framerate.value_or(0));
  EXPECT_FALSE(r.width.has_value());
  // Then the next content row's size.
  r = Verdict(&in, 45);
  EXPECT_EQ(960, r.width.value_or(0));
  EXPECT_EQ(540, r.height.value_or(0));
  // Low QP raises the frame rate at the smaller size first ...
  r = Verdict(&in, 10);
  EXPECT_EQ(15, r.framerate.value_or(0));
  // ... then the size, back to the cap.
  r = Verdict(&in, 10);
  EXPECT_EQ(1280, r.width.value_or(0));
  EXPECT_EQ(720, r.height.value_or(0));
}

TEST_F(QpControllerTest, BalanceLowestLevel) {
  test::LogCapture log;
  Make(kQualityModeBalance);
  QualityControllerInput in = Layer720p(2000000, 0);
  in.width = 160;
  in.height = 90;
  in.framerate = 4;
  EXPECT_FALSE(Verdict(&in, 45).any());
  EXPECT_TRUE(log.Contains("current is lowest level, cann't degrade!"));
}

TEST_F(QpControllerTest, ClearModeSteps30To24To30) {
  Make(kQualityModeMaintainResolution);
  QualityControllerInput in = Layer720p(2000000, 0);
  in.framerate = in.max_framerate = 30;
  QualityControllerResult r = Verdict(&in, 45);
  EXPECT_EQ(24, r.framerate.value_or(0));
  EXPECT_FALSE(r.width.has_value());
  r = Verdict(&in, 10);
  EXPECT_EQ(30, r.framerate.value_or(0));
  // Capped at the maximum.
  r = Verdict(&in, 10);
  EXPECT_EQ(30, r.framerate.value_or(0));
}

TEST(NBRVideoQualityControllerImplTest, EncodedFrameResetsOwnScalerOnResize) {
  test::LogCapture log;
  NBRVideoQualityControllerImpl controller(kQualityModeBalance, Settings());
  EncodeFrameResult frame;
  frame.width = 640;
  frame.height = 360;
  frame.qp = 30;
  controller.OnEncodedFrame(frame, 0);
  controller.OnEncodedFrame(frame, 33);
  EXPECT_EQ(2u, controller.own_scaler()->QpSampleCount());
  frame.width = 320;
  frame.height = 180;
  controller.OnEncodedFrame(frame, 66);
  EXPECT_EQ(1u, controller.own_scaler()->QpSampleCount());
  EXPECT_TRUE(log.Contains(
      "resolution changed, reset quality scaler! resolution (640x360 -> "
      "320x180)."));
}

}  // namespace nbr_video_quality_controller_impl_test
}  // namespace nbr
