/*
 * A bounded set of equally sized memory blocks for video frames. A block is
 * handed out only while nobody but the pool references it; it comes back by
 * being released by its last frame. The frame objects made from a pool live
 * in rooms the pool keeps the same way (nbr_video_frame.h), so a warm pool
 * gives frames without touching the heap.
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_NBR_FRAME_POOL_H_
#define MEDIA_ENGINE_VIDEO_FRAME_NBR_FRAME_POOL_H_

#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "media_engine/framework/nbr_memory.h"

namespace nbr {

class NBRVideoFrameRoom;

class NBRFramePool {
 public:
  using Factory = std::function<std::unique_ptr<NBRMemory>()>;

  // Creates `initial_count` blocks at once through the frame helper of
  // `memory_type`. `alignment` 0 means 64.
  NBRFramePool(uint64_t initial_count,
               uint64_t max_count,
               int32_t memory_type,
               int32_t pixel_format,
               int32_t width,
               int32_t height,
               int32_t alignment,
               void* extra);
  virtual ~NBRFramePool();

  NBRFramePool(const NBRFramePool&) = delete;
  NBRFramePool& operator=(const NBRFramePool&) = delete;

  // A free block (only the pool references it), a new block while fewer than
  // the maximum exist, or empty.
  std::shared_ptr<NBRMemory> Acquire();

  // A free room for a frame object (only the pool references it), a new
  // room while fewer than the maximum count exist, or empty. Rooms are
  // counted apart from the blocks.
  std::shared_ptr<NBRVideoFrameRoom> AcquireRoom();
  uint64_t room_count() const;

  // Replaces the block factory (tests, special block kinds).
  void set_factory(Factory factory);

  uint64_t max_count() const { return max_count_; }
  uint64_t created_count() const;
  int32_t memory_type() const { return memory_type_; }
  int32_t pixel_format() const { return pixel_format_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t alignment() const { return alignment_; }
  void* extra() const { return extra_; }

 private:
  const uint64_t max_count_;
  uint64_t created_count_ = 0;
  Factory factory_;
  std::list<std::shared_ptr<NBRMemory>> entries_;
  std::list<std::shared_ptr<NBRVideoFrameRoom>> rooms_;
  mutable std::mutex mutex_;
  const int32_t memory_type_;
  const int32_t pixel_format_;
  const int32_t width_;
  const int32_t height_;
  const int32_t alignment_;
  void* const extra_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_NBR_FRAME_POOL_H_
