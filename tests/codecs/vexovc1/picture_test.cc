#include "codecs/vexovc1/picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "codecs/vexovc1/block_grid.h"
#include "codecs/vexovc1/decoder_context.h"

namespace vexovc1 {
namespace picture_test {

// A picture of two CTU columns owned by a frame context whose progress
// mutex and condition guard its line progress.
class LineProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pthread_mutex_init(&owner_.progress_mutex, nullptr);
    pthread_cond_init(&owner_.progress_cond, nullptr);
    picture_.owner = &owner_;
    picture_.progress = progress_;
    picture_.progress_columns = 2;
  }
  void TearDown() override {
    pthread_cond_destroy(&owner_.progress_cond);
    pthread_mutex_destroy(&owner_.progress_mutex);
  }
  FrameContext owner_ = {};
  DPB_PICTURE picture_ = {};
  int32_t progress_[4] = {-1, -1, -1, -1};
};

TEST_F(LineProgressTest, SelectionFollowsTheFrameParallelFlag) {
  LineWaitFn slot = nullptr;
  vexovc1_select_line_wait(&slot, 1);
  EXPECT_EQ(slot, &vexovc1_frame_wait_line);
  vexovc1_select_line_wait(&slot, 0);
  EXPECT_EQ(slot, &vexovc1_frame_check_line);
}

// The test reports a row that is not yet complete (the reading block then
// fails) and never blocks; rows up to the published one are complete, per
// kind and column.
TEST_F(LineProgressTest, CheckReportsIncompleteRows) {
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 0, 0, 1), 1);
  vexovc1_frame_progress_set(&picture_, 0, 2, 63, 1);
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 0, 63, 1), 0);
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 1, 63, 1), 0);
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 0, 64, 1), 1);
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 0, 0, 0), 1);
  // Columns outside the table are never complete.
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 2, 0, 1), 1);
  vexovc1_frame_progress_finish(&picture_, 2);
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 1, 100000, 0), 0);
}

// The blocking form returns once another thread publishes the row.
TEST_F(LineProgressTest, WaitReturnsWhenTheRowIsPublished) {
  std::atomic<int> done{0};
  std::thread waiter([&] {
    EXPECT_EQ(vexovc1_frame_wait_line(&picture_, 1, 100, 1), 0);
    done = 1;
  });
  vexovc1_frame_progress_set(&picture_, 0, 2, 50, 1);
  vexovc1_frame_progress_set(&picture_, 0, 2, 100, 1);
  waiter.join();
  EXPECT_EQ(done.load(), 1);
  EXPECT_EQ(vexovc1_frame_check_line(&picture_, 1, 100, 1), 0);
}

// A reset motion field holds no motion: no list flags, reference codes
// that read back as -1, intra mode DC and zero vectors in every cell.
TEST(MotionFieldTest, ResetCellsHoldNoMotion) {
  BlockGridCell cells[6];
  memset(cells, 0x5A, sizeof(cells));
  DPB_PICTURE picture = {};
  picture.motion_field = reinterpret_cast<uint8_t*>(cells);
  reset_collocated_motion(&picture, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ((cells[i].info >> kGridListShift) & 3, 0u);
    EXPECT_EQ(block_grid_ref_idx(cells[i].info, 0), -1);
    EXPECT_EQ(block_grid_ref_idx(cells[i].info, 1), -1);
    EXPECT_EQ((cells[i].info >> kGridModeShift) & 63, 1u);
    EXPECT_EQ(cells[i].mv[1][1], 0);
  }
  EXPECT_EQ(cells[5].info, 0x5A5A5A5Au) << "only the given cells";
}

}  // namespace picture_test
}  // namespace vexovc1
