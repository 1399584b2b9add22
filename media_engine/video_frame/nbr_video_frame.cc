#include "media_engine/video_frame/nbr_video_frame.h"

#include <string.h>

#include <utility>

#include "libyuv/planar_functions.h"

#include "base/rtc/logging.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame_helper.h"

namespace nbr {

namespace {

// Copies the base-buffer state that a frame copy carries.
void CopyBufferState(const NBRVideoFrame& from, NBRVideoFrame* to) {
  *to->raw_video_info() = *from.raw_video_info();
  to->set_timestamp_ns(from.timestamp_ns());
  to->copy_side_data_from(from.side_data_ref());
}

// A room's kept info record reset to a new frame's (none when the room has
// none: the buffer then makes one).
std::unique_ptr<NBRBufferInfo> TakeRoomInfo(
    std::unique_ptr<NBRBufferInfo>* kept) {
  std::unique_ptr<NBRBufferInfo> info = std::move(*kept);
  if (info)
    *static_cast<NBRRawVideoInfo*>(info.get()) = NBRRawVideoInfo();
  return info;
}

}  // namespace

void* NBRVideoFrame::operator new(size_t size) {
  unsigned char* raw =
      static_cast<unsigned char*>(::operator new(kHeaderSize + size));
  *reinterpret_cast<NBRVideoFrameRoom**>(raw) = nullptr;
  return raw + kHeaderSize;
}

void* NBRVideoFrame::operator new(size_t /*size*/, NBRVideoFrameRoom* room) {
  *reinterpret_cast<NBRVideoFrameRoom**>(room->storage_) = room;
  return room->storage_ + kHeaderSize;
}

void NBRVideoFrame::operator delete(void* p) noexcept {
  if (!p)
    return;
  // The header before the object names the room it lives in, if any.
  unsigned char* raw = static_cast<unsigned char*>(p) - kHeaderSize;
  NBRVideoFrameRoom* room = *reinterpret_cast<NBRVideoFrameRoom**>(raw);
  if (!room) {
    ::operator delete(raw);
    return;
  }
  // Dropping the frame's reference frees the room for the pool (or
  // destroys it when the pool is gone); nothing touches it afterwards.
  std::shared_ptr<NBRVideoFrameRoom> hold = std::move(room->hold_);
}

void NBRVideoFrame::operator delete(void* /*p*/,
                                    NBRVideoFrameRoom* /*room*/) noexcept {
  // A constructor that failed in a room: the room stays the pool's.
}

NBRVideoFrame::NBRVideoFrame(int32_t pixel_format) : NBRBuffer(kRawVideo) {
  properties_.max_load_factor(1.0f);
  raw_video_info()->pixel_format = pixel_format;
}

NBRVideoFrame::NBRVideoFrame(int32_t pixel_format, NBRVideoFrameRoom* room)
    : NBRBuffer(kRawVideo, TakeRoomInfo(&room->info_)), room_(room) {
  properties_.max_load_factor(1.0f);
  memories().swap(room->memories_);
  raw_video_info()->pixel_format = pixel_format;
}

NBRVideoFrame::~NBRVideoFrame() {
  if (!room_)
    return;
  // The blocks are released now; the list keeps its capacity and the info
  // record its storage for the room's next frame.
  memories().clear();
  room_->memories_.swap(memories());
  if (kind() == kRawVideo)
    room_->info_ = take_info();
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::NewFrame(int32_t pixel_format,
                                                       NBRFramePool* pool) {
  if (pool) {
    if (std::shared_ptr<NBRVideoFrameRoom> room = pool->AcquireRoom()) {
      NBRVideoFrameRoom* place = room.get();
      std::unique_ptr<NBRVideoFrame> frame(
          new (place) NBRVideoFrame(pixel_format, place));
      place->hold_ = std::move(room);
      return frame;
    }
  }
  return std::make_unique<NBRVideoFrame>(pixel_format);
}

NBRVideoFrame::NBRVideoFrame(const NBRVideoFrame& other)
    : NBRBuffer(kRawVideo) {
  *this = other;
}

NBRVideoFrame& NBRVideoFrame::operator=(const NBRVideoFrame& other) {
  if (this == &other)
    return *this;
  CopyBufferState(other, this);
  memories() = other.memories();
  native_handle_ = other.native_handle_;
  metadata_list_ = other.metadata_list_;
  analysis_result_ = other.analysis_result_;
  extra_data_ = other.extra_data_;
  flip_pending_ = other.flip_pending_;
  properties_ = other.properties_;
  return *this;
}

NBRVideoFrame::NBRVideoFrame(NBRVideoFrame&& other) noexcept
    : NBRBuffer(std::move(other)),
      native_handle_(std::move(other.native_handle_)),
      metadata_list_(std::move(other.metadata_list_)),
      analysis_result_(std::move(other.analysis_result_)),
      extra_data_(std::move(other.extra_data_)),
      flip_pending_(other.flip_pending_),
      properties_(std::move(other.properties_)) {}

NBRVideoFrame& NBRVideoFrame::operator=(NBRVideoFrame&& other) noexcept {
  if (this == &other)
    return *this;
  NBRBuffer::operator=(std::move(other));
  native_handle_ = std::move(other.native_handle_);
  metadata_list_ = std::move(other.metadata_list_);
  analysis_result_ = std::move(other.analysis_result_);
  extra_data_ = std::move(other.extra_data_);
  flip_pending_ = other.flip_pending_;
  properties_ = std::move(other.properties_);
  return *this;
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::Create(int32_t width,
                                                     int32_t height,
                                                     int32_t pixel_format,
                                                     int32_t memory_type,
                                                     NBRFramePool* pool) {
  std::unique_ptr<NBRVideoFrame> frame = NewFrame(pixel_format, pool);
  frame->set_width(width);
  frame->set_height(height);
  if (allocate_memory(frame.get(), memory_type, pool) != 0)
    return nullptr;
  return frame;
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::CreateI420(int32_t width,
                                                         int32_t height) {
  return Create(width, height, kPixelFormatI420, kMemoryTypeCpu, nullptr);
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::CreateNV12(int32_t width,
                                                         int32_t height) {
  return Create(width, height, kPixelFormatNV12, kMemoryTypeCpu, nullptr);
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::CreateARGB(int32_t width,
                                                         int32_t height) {
  return Create(width, height, kPixelFormatARGB, kMemoryTypeCpu, nullptr);
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::CreateTexture(int32_t width,
                                                            int32_t height,
                                                            int32_t target) {
  if (target != kPixelFormatTexture2D && target != kPixelFormatTextureExternal)
    return nullptr;
  auto frame = std::make_unique<NBRVideoFrame>(target);
  frame->set_width(width);
  frame->set_height(height);
  return frame;
}

int NBRVideoFrame::allocate_memory(NBRVideoFrame* frame,
                                   int32_t memory_type,
                                   NBRFramePool* pool) {
  NBRVideoFrameHelper* helper = GetNBRFrameHelper(memory_type);
  if (!helper)
    return kFrameUnsupported;
  return helper->Allocate(frame, memory_type, pool);
}

int NBRVideoFrame::plane_count() const {
  switch (pixel_format()) {
    case kPixelFormatI420:
      return 3;
    case kPixelFormatNV12:
    case kPixelFormatNV21:
      return 2;
    default:
      return 1;
  }
}

int32_t NBRVideoFrame::memory_type() const {
  if (memories().empty() || !memories()[0])
    return kMemoryTypeCpu;
  return memories()[0]->memory_type();
}

std::shared_ptr<NBRMemory> NBRVideoFrame::first_memory() const {
  if (memories().empty())
    return nullptr;
  return memories()[0];
}

void NBRVideoFrame::set_memory(const std::shared_ptr<NBRMemory>& memory) {
  memories().clear();
  memories().push_back(memory);
}

void NBRVideoFrame::set_property(uint32_t key, const NbrMessageValue& value) {
  properties_[key] = value;
}

const NbrMessageValue* NBRVideoFrame::find_property(uint32_t key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::ShallowCopy() const {
  return ShallowCopy(nullptr);
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::ShallowCopy(
    NBRFramePool* pool) const {
  std::unique_ptr<NBRVideoFrame> copy = NewFrame(pixel_format(), pool);
  CopyBufferState(*this, copy.get());
  copy->memories() = memories();
  copy->native_handle_ = native_handle_;
  copy->analysis_result_ = analysis_result_;
  copy->extra_data_ = extra_data_;
  copy->flip_pending_ = flip_pending_;
  copy->properties_ = properties_;
  return copy;
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::DeepCopy(
    NBRFramePool* pool) const {
  NBRVideoFrameHelper* helper = GetNBRFrameHelper(memory_type());
  if (!helper)
    return nullptr;
  std::unique_ptr<NBRVideoFrame> copy = ShallowCopy(pool);
  if (helper->Allocate(copy.get(), memory_type(), pool) != 0)
    return nullptr;
  if (helper->Copy(copy.get(), *this) != 0)
    return nullptr;
  return copy;
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::ToI420(NBRFramePool* pool) const {
  const int32_t type = memory_type();
  if (pixel_format() == kPixelFormatI420 && type == kMemoryTypeCpu)
    return ShallowCopy();
  std::unique_ptr<NBRVideoFrame> copy = ShallowCopy(pool);
  copy->set_pixel_format(kPixelFormatI420);
  copy->set_memory(nullptr);
  copy->set_route_tag(route_tag());
  copy->set_route_subtag(route_subtag());
  if (type != kMemoryTypeHandle && type != kMemoryTypeNone) {
    if (GetNBRFrameHelper(kMemoryTypeCpu)
            ->Allocate(copy.get(), kMemoryTypeCpu, pool) != 0)
      return nullptr;
  }
  NBRVideoFrameHelper* helper = GetNBRFrameHelper(type);
  if (!helper)
    return nullptr;
  if (helper->Convert(copy.get(), *this) != 0)
    return nullptr;
  return copy;
}

std::unique_ptr<NBRVideoFrame> NBRVideoFrame::CropAndScale(
    int32_t w,
    int32_t h,
    int32_t mode,
    NBRFramePool* pool,
    int32_t filter) const {
  if (width() == 0 || height() == 0 || w <= 0 || h <= 0)
    return nullptr;
  const int32_t type = memory_type();
  NBRVideoFrameHelper* helper = GetNBRFrameHelper(type);
  if (!helper)
    return nullptr;
  std::unique_ptr<NBRVideoFrame> copy = ShallowCopy(pool);
  copy->set_width(w);
  copy->set_height(h);
  copy->set_memory(nullptr);
  if (type != kMemoryTypeHandle && type != kMemoryTypeNone) {
    int status = helper->Allocate(copy.get(), type, pool);
    if (status != 0) {
      RTC_LOG(LS_ERROR) << "failed to alloc frame memory: " << status;
      return nullptr;
    }
  }
  int status = helper->CropAndScale(copy.get(), *this, mode, filter);
  if (status != 0) {
    RTC_LOG(LS_ERROR) << "failed to crop and scale: " << status;
    return nullptr;
  }
  if (mode != kScaleModeStretch) {
    float x = (static_cast<float>(w) * static_cast<float>(height())) /
              (static_cast<float>(h) * static_cast<float>(width()));
    if (x < 0.95f || x > 1.05f)
      copy->set_analysis_result(nullptr);
  }
  return copy;
}

void NBRVideoFrame::set_black() {
  const int32_t type = memory_type();
  const int32_t format = pixel_format();
  if (type == kMemoryTypeCpu) {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
      return;
    if (format == kPixelFormatI420) {
      if (!plane_data(0) || !plane_data(1) || !plane_data(2))
        return;
      libyuv::I420Rect(plane_data(0), stride(0), plane_data(1), stride(1),
                       plane_data(2), stride(2), 0, 0, w, h, 16, 128, 128);
    } else if (format == kPixelFormatNV12) {
      if (!plane_data(0) || !plane_data(1) || stride(0) <= 0 || stride(1) <= 0)
        return;
      memset(plane_data(0), 16, static_cast<size_t>(stride(0)) * h);
      memset(plane_data(1), 128,
             static_cast<size_t>(stride(1)) * ((h + 1) / 2));
    }
    return;
  }
  if (type == kMemoryTypePixelBuffer &&
      (format == kPixelFormatBGRA || format == kPixelFormatI420 ||
       format == kPixelFormatNV12 || format == kPixelFormatNV21)) {
    GetNBRFrameHelper(type)->SetBlack(this);
  }
}

void NBRVideoFrame::clear_planes() {
  const int h = height();
  if (h <= 0)
    return;
  // A plane with a non-positive stride (a flipped view) is left alone.
  if (plane_data(0) && stride(0) > 0)
    memset(plane_data(0), 0, static_cast<size_t>(stride(0)) * h);
  for (int i = 1; i < 3; ++i) {
    if (plane_data(i) && stride(i) > 0)
      memset(plane_data(i), 0, static_cast<size_t>(stride(i)) * ((h + 1) / 2));
  }
}

bool NBRVideoFrame::crop_in_place(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (pixel_format() != kPixelFormatI420 || memory_type() != kMemoryTypeCpu)
    return false;
  if (x < 0 || y < 0 || w <= 0 || h <= 0)
    return false;
  // A frame without planes has nothing to move.
  if (!plane_data(0) || !plane_data(1) || !plane_data(2))
    return false;
  if (static_cast<int64_t>(x) + w > width() ||
      static_cast<int64_t>(y) + h > height())
    return false;
  const int32_t ex = x & ~1;
  const int32_t ey = y & ~1;
  set_plane_data(0, plane_data(0) + static_cast<int64_t>(ey) * stride(0) + ex);
  set_plane_data(
      1, plane_data(1) + static_cast<int64_t>(y / 2) * stride(1) + x / 2);
  set_plane_data(
      2, plane_data(2) + static_cast<int64_t>(y / 2) * stride(2) + x / 2);
  set_width(w);
  set_height(h);
  return true;
}

}  // namespace nbr
