// Frame objects made from a frame pool live in the pool's rooms: a room is
// reused only once its frame is deleted, whatever thread deletes it, and a
// frame outlives its pool.
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace {

std::unique_ptr<NBRVideoFrame> PoolFrame(NBRFramePool* pool) {
  return NBRVideoFrame::Create(32, 16, kPixelFormatI420, kMemoryTypeCpu, pool);
}

TEST(NBRVideoFrameRoomTest, RoomReusedOnlyAfterItsFrameIsDeleted) {
  NBRFramePool pool(0, 2, kMemoryTypeCpu, kPixelFormatI420, 32, 16, 0, nullptr);
  auto a = PoolFrame(&pool);
  ASSERT_TRUE(a);
  a->set_rotation(90);
  a->set_side_data(vcap, 7);
  NBRVideoFrame* a_object = a.get();
  NBRRawVideoInfo* a_info = a->info();
  NBRMemory* a_block = a->first_memory().get();
  // While `a` lives, a second frame gets another room and block.
  auto b = PoolFrame(&pool);
  ASSERT_TRUE(b);
  EXPECT_NE(b.get(), a_object);
  EXPECT_NE(b->first_memory().get(), a_block);
  EXPECT_EQ(2u, pool.room_count());
  // Both rooms and blocks in use: the pool has nothing left to give.
  EXPECT_FALSE(PoolFrame(&pool));
  a.reset();
  // The same object, info record and block come back, reset to a new
  // frame's values.
  auto c = PoolFrame(&pool);
  ASSERT_TRUE(c);
  EXPECT_EQ(c.get(), a_object);
  EXPECT_EQ(c->info(), a_info);
  EXPECT_EQ(c->first_memory().get(), a_block);
  EXPECT_EQ(0, c->rotation());
  EXPECT_FALSE(c->find_side_data(vcap, nullptr));
  EXPECT_EQ(32, c->width());
  EXPECT_EQ(kPixelFormatI420, c->pixel_format());
  EXPECT_EQ(2u, pool.room_count());
  EXPECT_EQ(2u, pool.created_count());
}

TEST(NBRVideoFrameRoomTest, ShallowCopyOfAPooledFrameKeepsItsPixels) {
  NBRFramePool pool(0, 1, kMemoryTypeCpu, kPixelFormatI420, 32, 16, 0, nullptr);
  auto a = PoolFrame(&pool);
  ASSERT_TRUE(a);
  a->plane_data(0)[0] = 99;
  NBRVideoFrame* a_object = a.get();
  auto copy = a->ShallowCopy();
  a.reset();
  // The room is free but the block is not: no frame from the pool until
  // the copy lets go of the pixels, which stay as they were.
  EXPECT_FALSE(PoolFrame(&pool));
  EXPECT_EQ(99, copy->plane_data(0)[0]);
  copy.reset();
  auto b = PoolFrame(&pool);
  ASSERT_TRUE(b);
  EXPECT_EQ(b.get(), a_object);
}

TEST(NBRVideoFrameRoomTest, FramesOutliveTheirPool) {
  std::unique_ptr<NBRVideoFrame> kept;
  std::unique_ptr<NBRVideoFrame> copy;
  {
    NBRFramePool pool(1, 2, kMemoryTypeCpu, kPixelFormatI420, 32, 16, 0,
                      nullptr);
    kept = PoolFrame(&pool);
    ASSERT_TRUE(kept);
    NBRFramePool rooms(0, 1, kMemoryTypeCpu, kPixelFormatI420, 32, 16, 0,
                       nullptr);
    copy = kept->ShallowCopy(&rooms);
  }
  kept->plane_data(0)[0] = 5;
  EXPECT_EQ(5, copy->plane_data(0)[0]);
  EXPECT_EQ(32, copy->width());
  kept.reset();
  copy.reset();
}

TEST(NBRVideoFrameRoomTest, ExhaustedRoomsFallBackToTheHeap) {
  NBRFramePool rooms(0, 1, kMemoryTypeCpu, kPixelFormatI420, 32, 16, 0,
                     nullptr);
  auto source = NBRVideoFrame::CreateI420(32, 16);
  auto first = source->ShallowCopy(&rooms);
  auto second = source->ShallowCopy(&rooms);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(1u, rooms.room_count());
  EXPECT_EQ(second->plane_data(0), source->plane_data(0));
  // Moving a pooled frame's contents out leaves its room usable.
  NBRVideoFrame moved(std::move(*first));
  EXPECT_EQ(moved.plane_data(0), source->plane_data(0));
  NBRVideoFrame* first_object = first.get();
  first.reset();
  auto third = source->ShallowCopy(&rooms);
  EXPECT_EQ(third.get(), first_object);
  EXPECT_EQ(third->width(), 32);
  EXPECT_EQ(third->plane_data(0), source->plane_data(0));
}

TEST(NBRVideoFrameRoomTest, FramesDeletedOnAnotherThreadReturnTheirRooms) {
  // A producer makes frames from a small pool and hands them to a consumer
  // thread that reads and deletes them, as an encoder queue does.
  NBRFramePool pool(0, 3, kMemoryTypeCpu, kPixelFormatI420, 32, 16, 0, nullptr);
  constexpr int kFrames = 400;
  std::vector<std::thread> consumers;
  int made = 0;
  for (int i = 0; i < kFrames; ++i) {
    auto frame = PoolFrame(&pool);
    if (!frame) {
      // All three in flight: wait for the consumers, then go on.
      for (std::thread& t : consumers)
        t.join();
      consumers.clear();
      frame = PoolFrame(&pool);
      ASSERT_TRUE(frame);
    }
    frame->plane_data(0)[0] = static_cast<uint8_t>(i);
    frame->set_timestamp_ns(i);
    ++made;
    consumers.emplace_back([f = std::move(frame), i]() mutable {
      EXPECT_EQ(static_cast<uint8_t>(i), f->plane_data(0)[0]);
      EXPECT_EQ(i, f->timestamp_ns());
      f.reset();
    });
  }
  for (std::thread& t : consumers)
    t.join();
  EXPECT_EQ(kFrames, made);
  EXPECT_LE(pool.room_count(), 3u);
  EXPECT_LE(pool.created_count(), 3u);
}

}  // namespace
}  // namespace nbr
