#include "video/capture/camera/camera_crop_window.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(CameraCropWindowTest, ZoomInClampsAtMaximum) {
  CameraCropWindow window;
  window.SetCropStep(0, 0.5f);
  for (int i = 0; i < 3; ++i)
    window.ApplyCropAction(kCropZoomIn);
  EXPECT_FLOAT_EQ(window.zoom(), 2.5f);
  for (int i = 0; i < 11; ++i)
    window.ApplyCropAction(kCropZoomIn);
  EXPECT_FLOAT_EQ(window.zoom(), 8.0f);
  window.ApplyCropAction(kCropZoomIn);
  EXPECT_FLOAT_EQ(window.zoom(), 8.0f);
  EXPECT_TRUE(window.UpdateCropWindow());
  EXPECT_TRUE(window.UpdateCropWindow());  // Every zoomed frame is cropped.
}

// The centre stays where the window fits inside the frame.
TEST(CameraCropWindowTest, MovesClampToFrameEdges) {
  struct Case {
    float zoom_steps;  // Zoom after zooming in from 1 by this step once.
    float move_step;
    int32_t action;
    int repeats;
    float x, y;
  };
  const Case cases[] = {
      {1.0f, 0.3f, kCropMoveRight, 1, 0.75f, 0.5f},  // Zoom 2: half 0.25.
      {1.0f, 0.3f, kCropMoveLeft, 3, 0.25f, 0.5f},
      {1.0f, 0.1f, kCropMoveUp, 1, 0.5f, 0.4f},
      {1.0f, 0.9f, kCropMoveDown, 1, 0.5f, 0.75f},
      {0.0f, 0.3f, kCropMoveRight, 1, 0.5f, 0.5f},    // Zoom 1: pinned.
      {3.0f, 0.5f, kCropMoveRight, 1, 0.875f, 0.5f},  // Zoom 4: half 0.125.
  };
  for (const Case& c : cases) {
    CameraCropWindow window;
    window.SetCropStep(0, c.zoom_steps);
    window.ApplyCropAction(kCropZoomIn);
    window.SetCropStep(1, c.move_step);
    for (int i = 0; i < c.repeats; ++i)
      window.ApplyCropAction(c.action);
    EXPECT_FLOAT_EQ(window.center_x(), c.x) << c.action;
    EXPECT_FLOAT_EQ(window.center_y(), c.y) << c.action;
  }
}

TEST(CameraCropWindowTest, ZoomOutBelowOneRecentresAndStopsCropping) {
  CameraCropWindow window;
  window.SetCropStep(0, 1.0f);
  window.ApplyCropAction(kCropZoomIn);
  window.SetCropStep(1, 0.2f);
  window.ApplyCropAction(kCropMoveRight);
  EXPECT_FLOAT_EQ(window.center_x(), 0.7f);
  window.SetCropStep(0, 3.0f);
  window.ApplyCropAction(kCropZoomOut);
  EXPECT_FLOAT_EQ(window.zoom(), 1.0f);
  EXPECT_FALSE(window.UpdateCropWindow());
  EXPECT_FLOAT_EQ(window.center_x(), 0.5f);
  EXPECT_FLOAT_EQ(window.center_y(), 0.5f);
  EXPECT_FALSE(window.changed());
  EXPECT_FALSE(window.UpdateCropWindow());
}

TEST(CameraCropWindowTest, ContinuousMoveStepsOnItsClock) {
  CameraCropWindow window;
  int64_t now = 1000;
  window.SetClockForTesting([&now] { return now; });
  window.SetCropStep(0, 3.0f);
  window.ApplyCropAction(kCropZoomIn);  // Zoom 4.
  window.SetCropStep(1, 0.1f);
  window.StartCropMove(kCropMoveRight);
  EXPECT_TRUE(window.UpdateCropWindow());
  EXPECT_FLOAT_EQ(window.center_x(), 0.6f);
  now += 5;  // Below the 10 us interval: no step.
  EXPECT_TRUE(window.UpdateCropWindow());
  EXPECT_FLOAT_EQ(window.center_x(), 0.6f);
  now += 5;
  EXPECT_TRUE(window.UpdateCropWindow());
  EXPECT_FLOAT_EQ(window.center_x(), 0.7f);
  // At the edge further steps change nothing; the move goes on.
  for (int i = 0; i < 5; ++i) {
    now += 10;
    window.UpdateCropWindow();
  }
  EXPECT_FLOAT_EQ(window.center_x(), 0.875f);
  EXPECT_EQ(window.moving_action(), kCropMoveRight);
  window.StopCropMove();
  now += 10;
  window.SetCropStep(1, 0.1f);
  window.UpdateCropWindow();
  EXPECT_FLOAT_EQ(window.center_x(), 0.875f);
}

TEST(CameraCropWindowTest, ResetEndsMoveAndLeavesChangedAsItWas) {
  CameraCropWindow window;
  window.SetCropStep(0, 1.0f);
  window.ApplyCropAction(kCropZoomIn);
  window.StartCropMove(kCropMoveLeft);
  EXPECT_TRUE(window.changed());
  window.ApplyCropAction(kCropReset);
  EXPECT_EQ(window.moving_action(), -1);
  EXPECT_FLOAT_EQ(window.zoom(), 1.0f);
  EXPECT_TRUE(window.changed());
  EXPECT_FALSE(window.UpdateCropWindow());
  window.ApplyCropAction(kCropReset);
  EXPECT_FALSE(window.changed());
}

TEST(CameraCropWindowTest, UnknownStepKindStillMarksChange) {
  CameraCropWindow window;
  EXPECT_FALSE(window.UpdateCropWindow());
  window.SetCropStep(2, 5.0f);
  EXPECT_TRUE(window.changed());
  window.ApplyCropAction(kCropZoomIn);  // Zoom step still 0.
  EXPECT_FLOAT_EQ(window.zoom(), 1.0f);
  EXPECT_FALSE(window.UpdateCropWindow());
}

}  // namespace
}  // namespace vexo
