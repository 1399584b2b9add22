/*
 * NBRVideoFrame: the raw video frame of the media engine, an NBRBuffer of
 * kind 1 whose pixels live in one memory block (CPU planes or a pixel
 * buffer). Everything that depends on the memory type goes through the frame
 * helpers (nbr_video_frame_helper.h). Operations answer empty frames or
 * status codes; nothing throws.
 */
#ifndef MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_H_
#define MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/media/nbr_message_value.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

class NBRFramePool;
class NBRVideoFrameRoom;

enum NBRPixelFormat : int32_t {
  kPixelFormatARGB = 1,
  kPixelFormatBGRA = 2,
  kPixelFormatRGBA = 3,
  kPixelFormatI420 = 4,
  kPixelFormatNV12 = 5,
  kPixelFormatNV21 = 6,
  kPixelFormatRGB24 = 7,
  kPixelFormatUYVY = 10,
  kPixelFormatTexture2D = 3553,
  kPixelFormatTextureExternal = 36197,
};

// Crop-and-scale modes.
enum NBRScaleMode : int32_t {
  kScaleModeCropFill = 0,
  kScaleModeStretch = 1,
  kScaleModeCropFill2 = 2,
  kScaleModeFit = 3,
};

// Scaling filters: 0..3 the pixel library, 4..8 libswscale.
enum NBRScaleFilter : int32_t {
  kScaleFilterNone = 0,
  kScaleFilterLinear = 1,
  kScaleFilterBilinear = 2,
  kScaleFilterBox = 3,
  kScaleFilterSwsFastBilinear = 4,
  kScaleFilterSwsBilinear = 5,
  kScaleFilterSwsBicubic = 6,
  kScaleFilterSwsGauss = 7,
  kScaleFilterSwsLanczos = 8,
};

using NBRFrameBytes = std::shared_ptr<std::vector<uint8_t>>;

class NBRVideoFrame : public NBRBuffer {
 public:
  explicit NBRVideoFrame(int32_t pixel_format);
  ~NBRVideoFrame() override;

  NBRVideoFrame(const NBRVideoFrame& other);
  NBRVideoFrame& operator=(const NBRVideoFrame& other);
  NBRVideoFrame(NBRVideoFrame&& other) noexcept;
  NBRVideoFrame& operator=(NBRVideoFrame&& other) noexcept;

  // Every frame object starts after a small header naming the pool room it
  // lives in (none for a frame on the heap): deleting a frame made in a
  // room hands the room back to its pool instead of freeing it.
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

  // A frame whose memory the helper of `memory_type` allocates (from `pool`
  // when given); empty when the allocation fails.
  static std::unique_ptr<NBRVideoFrame> Create(int32_t width,
                                               int32_t height,
                                               int32_t pixel_format,
                                               int32_t memory_type,
                                               NBRFramePool* pool);
  static std::unique_ptr<NBRVideoFrame> CreateI420(int32_t width,
                                                   int32_t height);
  static std::unique_ptr<NBRVideoFrame> CreateNV12(int32_t width,
                                                   int32_t height);
  static std::unique_ptr<NBRVideoFrame> CreateARGB(int32_t width,
                                                   int32_t height);
  // `target` must be 3553 or 36197; the frame gets no memory.
  static std::unique_ptr<NBRVideoFrame> CreateTexture(int32_t width,
                                                      int32_t height,
                                                      int32_t target);
  // Status of the helper of `memory_type` (3 when it has none).
  static int allocate_memory(NBRVideoFrame* frame,
                             int32_t memory_type,
                             NBRFramePool* pool);

  NBRRawVideoInfo* info() const { return raw_video_info(); }

  int32_t pixel_format() const { return info()->pixel_format; }
  void set_pixel_format(int32_t v) { info()->pixel_format = v; }
  int32_t width() const { return info()->width; }
  void set_width(int32_t v) { info()->width = v; }
  int32_t height() const { return info()->height; }
  void set_height(int32_t v) { info()->height = v; }
  int32_t rotation() const { return info()->rotation; }
  void set_rotation(int32_t v) { info()->rotation = v; }
  // Colour preset 0..4 (VideoColorSpace::ToPreset).
  int32_t video_range() const { return info()->video_range; }
  void set_video_range(int32_t v) { info()->video_range = v; }
  int64_t ntp_time_ms() const { return info()->ntp_time_ms; }
  void set_ntp_time_ms(int64_t v) { info()->ntp_time_ms = v; }
  int64_t rtp_timestamp() const { return info()->rtp_timestamp; }
  void set_rtp_timestamp(int64_t v) { info()->rtp_timestamp = v; }
  // Stream time of a decoded picture in milliseconds.
  int64_t stream_time() const { return info()->stream_time; }
  void set_stream_time(int64_t v) { info()->stream_time = v; }
  int64_t render_time_ms() const { return info()->render_time_ms; }
  void set_render_time_ms(int64_t v) { info()->render_time_ms = v; }
  int32_t decode_time_offset_ms() const {
    return info()->decode_time_offset_ms;
  }
  void set_decode_time_offset_ms(int32_t v) {
    info()->decode_time_offset_ms = v;
  }
  int32_t presentation_rtp_timestamp() const {
    return info()->presentation_rtp_timestamp;
  }
  void set_presentation_rtp_timestamp(int32_t v) {
    info()->presentation_rtp_timestamp = v;
  }
  int32_t reorder_state() const { return info()->reorder_state; }
  void set_reorder_state(int32_t v) { info()->reorder_state = v; }
  int32_t picture_type() const { return info()->picture_type; }
  void set_picture_type(int32_t v) { info()->picture_type = v; }
  // The decode node's names of the same fields: frame type (1 key frame),
  // composition offset (ms) and reorder mode (2: reordered stream).
  int32_t frame_type() const { return info()->picture_type; }
  void set_frame_type(int32_t v) { info()->picture_type = v; }
  int32_t composition_offset_ms() const {
    return info()->decode_time_offset_ms;
  }
  void set_composition_offset_ms(int32_t v) {
    info()->decode_time_offset_ms = v;
  }
  int32_t reorder_mode() const { return info()->reorder_state; }
  void set_reorder_mode(int32_t v) { info()->reorder_state = v; }
  int32_t key_frame_value() const { return info()->key_frame_value; }
  void set_key_frame_value(int32_t v) { info()->key_frame_value = v; }
  uint32_t size_hint_width() const { return info()->size_hint_width; }
  uint32_t size_hint_height() const { return info()->size_hint_height; }
  bool size_hint_flag() const { return info()->size_hint_flag; }
  void set_size_hint(uint32_t width, uint32_t height, bool flag) {
    info()->size_hint_width = width;
    info()->size_hint_height = height;
    info()->size_hint_flag = flag;
  }

  int64_t timestamp_us() const { return timestamp_ns() / 1000; }
  void set_timestamp_us(int64_t us) { set_timestamp_ns(us * 1000); }

  int plane_count() const;
  // Plane index 0 to 2.
  uint8_t* plane_data(int i) const { return info()->plane_data[i]; }
  void set_plane_data(int i, uint8_t* p) { info()->plane_data[i] = p; }
  int32_t stride(int i) const { return info()->plane_stride[i]; }
  void set_stride(int i, int32_t s) { info()->plane_stride[i] = s; }

  // Memory type of the first block; 1 without one.
  int32_t memory_type() const;
  std::shared_ptr<NBRMemory> first_memory() const;
  // The frame then has exactly this one entry (which may be empty).
  void set_memory(const std::shared_ptr<NBRMemory>& memory);

  // First shared attachment: the user SEI octets on frames that carry them.
  const NBRFrameBytes& native_handle() const { return native_handle_; }
  void set_native_handle(const NBRFrameBytes& v) { native_handle_ = v; }
  const NBRFrameBytes& analysis_result() const { return analysis_result_; }
  void set_analysis_result(const NBRFrameBytes& v) { analysis_result_ = v; }
  const NBRFrameBytes& extra_data() const { return extra_data_; }
  void set_extra_data(const NBRFrameBytes& v) { extra_data_ = v; }
  const std::list<std::shared_ptr<void>>& metadata_list() const {
    return metadata_list_;
  }
  void set_metadata_list(const std::list<std::shared_ptr<void>>& v) {
    metadata_list_ = v;
  }
  bool pending_flag() const { return flip_pending_; }
  void set_pending_flag(bool v) { flip_pending_ = v; }

  void set_property(uint32_t key, const NbrMessageValue& value);
  const NbrMessageValue* find_property(uint32_t key) const;

  // Same pixels (shared blocks), a copy of the info record, side data,
  // attachments and properties; no metadata list.
  std::unique_ptr<NBRVideoFrame> ShallowCopy() const;
  // The same, the frame object made in a free room of `pool` when it has
  // one (on the heap otherwise), so that it allocates nothing once the
  // pool is warm.
  std::unique_ptr<NBRVideoFrame> ShallowCopy(NBRFramePool* pool) const;
  // New memory with copied pixels; empty on failure.
  std::unique_ptr<NBRVideoFrame> DeepCopy(NBRFramePool* pool) const;
  std::unique_ptr<NBRVideoFrame> ToI420(NBRFramePool* pool) const;
  std::unique_ptr<NBRVideoFrame> CropAndScale(int32_t width,
                                              int32_t height,
                                              int32_t mode,
                                              NBRFramePool* pool,
                                              int32_t filter) const;
  void set_black();
  void clear_planes();
  // I420 CPU frames only: moves the plane pointers without copying.
  bool crop_in_place(int32_t x, int32_t y, int32_t w, int32_t h);

 private:
  friend class NBRVideoFrameRoom;
  static constexpr size_t kHeaderSize = alignof(std::max_align_t);

  // A frame of `pixel_format` made in a free room of `pool` with the
  // room's info record and memory list; on the heap without a pool or
  // when none of its rooms is free.
  static std::unique_ptr<NBRVideoFrame> NewFrame(int32_t pixel_format,
                                                 NBRFramePool* pool);
  NBRVideoFrame(int32_t pixel_format, NBRVideoFrameRoom* room);
  static void* operator new(size_t size, NBRVideoFrameRoom* room);
  static void operator delete(void* p, NBRVideoFrameRoom* room) noexcept;

  // The room the object lives in; null on the heap.
  NBRVideoFrameRoom* const room_ = nullptr;
  NBRFrameBytes native_handle_;
  std::list<std::shared_ptr<void>> metadata_list_;
  NBRFrameBytes analysis_result_;
  NBRFrameBytes extra_data_;
  bool flip_pending_ = false;
  std::unordered_map<uint32_t, NbrMessageValue> properties_;
};

// The reusable parts of one frame object made from a frame pool: room for
// the object itself and the info record and memory list its last frame
// had. The pool's room list holds one reference; a frame living in the
// room holds another until the frame is deleted, so the room is free again
// (only the pool references it) once its frame is gone, on whatever thread
// that happens, and outlives the pool while a frame still lives in it.
class NBRVideoFrameRoom {
 public:
  NBRVideoFrameRoom() = default;
  NBRVideoFrameRoom(const NBRVideoFrameRoom&) = delete;
  NBRVideoFrameRoom& operator=(const NBRVideoFrameRoom&) = delete;

 private:
  friend class NBRVideoFrame;

  alignas(std::max_align_t) unsigned char storage_[NBRVideoFrame::kHeaderSize +
                                                   sizeof(NBRVideoFrame)];
  std::unique_ptr<NBRBufferInfo> info_;
  std::vector<std::shared_ptr<NBRMemory>> memories_;
  // Set while a frame lives in the room.
  std::shared_ptr<NBRVideoFrameRoom> hold_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_FRAME_NBR_VIDEO_FRAME_H_
