#include "media_engine/video/video_frame_impl.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/engine/engine_log.h"
#include "libyuv/planar_functions.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"

namespace vexo {
namespace video_frame_impl {

constexpr int32_t kFrameTypeRaw = 0;
constexpr int32_t kFrameTypePixelBuffer = 1;
constexpr int32_t kFrameTypeTexture = 2;
constexpr int32_t kFrameTypeNoBuild = 6;

// The application's plane memory of a raw-memory frame, used in place; the
// description's release callback runs when the last holder lets go.
class WrappedPlaneMemory : public nbr::NBRCpuMemory {
 public:
  WrappedPlaneMemory(const vexortc::VideoFrameDescription& description,
                     uint64_t length)
      : nbr::NBRCpuMemory(description.plane_data[0], length, false),
        description_(description) {}
  ~WrappedPlaneMemory() override {
    if (description_.release_callback)
      description_.release_callback(&description_);
  }

 private:
  vexortc::VideoFrameDescription description_;
};

// An application texture (memory type 3) described by its description.
class TextureMemory : public nbr::NBRHandleMemory {
 public:
  explicit TextureMemory(const vexortc::VideoFrameDescription& description)
      : description_(description) {
    // The base runs the release function after this object's members are
    // gone, so the function keeps a copy of the description of its own.
    set_release_function([copy = description](nbr::NBRHandleMemory*) mutable {
      if (copy.release_callback)
        copy.release_callback(&copy);
    });
  }

  int32_t width() const { return description_.width; }
  int32_t height() const { return description_.height; }
  int32_t rotation() const { return description_.rotation; }
  int32_t texture_target() const {
    const int32_t format = description_.pixel_format;
    return format == 3553 || format == 36197 ? format : 0;
  }
  void* texture_context() const { return description_.texture_context; }
  const float* texture_matrix() const { return description_.texture_matrix; }
  int32_t texture_id() const { return description_.texture_id; }
  bool texture_info(nbr::NBRTextureInfo* out) const override {
    if (!out)
      return false;
    out->name = static_cast<uint32_t>(description_.texture_id);
    out->target = texture_target();
    out->matrix = description_.texture_matrix;
    out->context = description_.texture_context;
    return true;
  }

 private:
  vexortc::VideoFrameDescription description_;
};

const TextureMemory* TextureOf(const nbr::NBRVideoFrame* frame) {
  if (!frame || frame->memory_type() != nbr::kMemoryTypeHandle)
    return nullptr;
  return dynamic_cast<const TextureMemory*>(frame->first_memory().get());
}

int32_t FrameTypeOfMemory(const nbr::NBRVideoFrame& frame) {
  if (frame.memories().empty() || !frame.memories()[0])
    return kFrameTypeRaw;
  switch (frame.memories()[0]->memory_type()) {
    case nbr::kMemoryTypePixelBuffer:
      return kFrameTypePixelBuffer;
    case nbr::kMemoryTypeHandle:
      return kFrameTypeTexture;
    case 4:
      return 4;
    case 5:
      return 5;
    case nbr::kMemoryTypeNone:
      return 6;
    default:
      return kFrameTypeRaw;
  }
}

nbr::NBRFrameBytes CopyOctets(const uint8_t* data, int32_t size) {
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (size > 0)
    bytes->assign(data, data + size);
  return bytes;
}

// The rows of plane data a description's planes cover, for the wrapped
// block's size.
uint64_t PlaneBytes(const vexortc::VideoFrameDescription& d) {
  const int32_t stride = std::max(d.plane_stride[0], 0);
  return static_cast<uint64_t>(stride) *
         static_cast<uint64_t>(std::max(d.height, 0));
}

}  // namespace video_frame_impl

int32_t InternalPixelFormat(int32_t public_format) {
  switch (public_format) {
    case 1:
      return nbr::kPixelFormatI420;
    case 2:
      return nbr::kPixelFormatNV12;
    case 3:
      return nbr::kPixelFormatNV21;
    case 5:
      return nbr::kPixelFormatRGBA;
    case 6:
      return nbr::kPixelFormatARGB;
    case 7:
      return nbr::kPixelFormatBGRA;
    case 3553:
      return 3553;
    case 36197:
      return 36197;
    default:
      return -1;
  }
}

int32_t PublicPixelFormat(int32_t internal_format) {
  switch (internal_format) {
    case nbr::kPixelFormatI420:
      return 1;
    case nbr::kPixelFormatNV12:
      return 2;
    case nbr::kPixelFormatNV21:
      return 3;
    case nbr::kPixelFormatRGBA:
      return 5;
    case nbr::kPixelFormatARGB:
      return 6;
    case nbr::kPixelFormatBGRA:
      return 7;
    case 3553:
      return 3553;
    case 36197:
      return 36197;
    default:
      return 0;
  }
}

VideoFrameImpl::VideoFrameImpl(int32_t frame_type, int32_t pixel_format)
    : frame_type_(frame_type), pixel_format_(pixel_format) {
  const int32_t internal = InternalPixelFormat(pixel_format);
  if (internal < 0 || frame_type == video_frame_impl::kFrameTypeNoBuild)
    return;
  frame_ = std::make_unique<nbr::NBRVideoFrame>(internal);
}

VideoFrameImpl::VideoFrameImpl(std::unique_ptr<nbr::NBRVideoFrame> frame)
    : frame_(std::move(frame)) {
  SyncFromFrame();
}

VideoFrameImpl::~VideoFrameImpl() = default;

void VideoFrameImpl::SyncFromFrame() {
  if (!frame_)
    return;
  frame_type_ = video_frame_impl::FrameTypeOfMemory(*frame_);
  pixel_format_ = PublicPixelFormat(frame_->pixel_format());
}

bool VideoFrameImpl::Fill(const vexortc::VideoFrameDescription& d) {
  if (!frame_)
    return false;
  if (frame_type_ != video_frame_impl::kFrameTypeNoBuild) {
    frame_->take_memories();
    frame_->set_width(d.width & ~1);
    frame_->set_height(d.height & ~1);
    frame_->set_timestamp_us(d.timestamp_ms * 1000);
    frame_->set_rotation(d.rotation);
    frame_->set_pending_flag(d.pending_flag);
    frame_->set_video_range(d.video_range);
    const bool texture =
        frame_->pixel_format() == 3553 || frame_->pixel_format() == 36197;
    if (!texture) {
      for (int i = 0; i < frame_->plane_count() && i < 3; ++i) {
        frame_->set_plane_data(i, d.plane_data[i]);
        frame_->set_stride(i, d.plane_stride[i]);
      }
    }
  }
  description_ = d;
  switch (frame_type_) {
    case video_frame_impl::kFrameTypeTexture:
      frame_->set_memory(std::make_shared<video_frame_impl::TextureMemory>(d));
      break;
    case video_frame_impl::kFrameTypePixelBuffer:
      if (d.pixel_buffer) {
        frame_->set_memory(std::make_shared<nbr::NBRCVPixelBufferMemory>(
            static_cast<nbr::CVPixelBufferRef>(d.pixel_buffer)));
      }
      break;
    case video_frame_impl::kFrameTypeRaw:
      if (d.release_callback) {
        frame_->set_memory(
            std::make_shared<video_frame_impl::WrappedPlaneMemory>(
                d, video_frame_impl::PlaneBytes(d)));
      } else if (frame_->pixel_format() == nbr::kPixelFormatI420) {
        // Without a release callback the application may reuse its planes
        // as soon as the call returns: copy them into engine memory.
        if (!d.plane_data[0] || !d.plane_data[1] || !d.plane_data[2] ||
            frame_->width() <= 0 || frame_->height() <= 0)
          return false;
        std::unique_ptr<nbr::NBRVideoFrame> copy =
            nbr::NBRVideoFrame::CreateI420(frame_->width(), frame_->height());
        if (!copy || copy->memories().empty())
          return false;
        libyuv::I420Copy(d.plane_data[0], d.plane_stride[0], d.plane_data[1],
                         d.plane_stride[1], d.plane_data[2], d.plane_stride[2],
                         copy->plane_data(0), copy->stride(0),
                         copy->plane_data(1), copy->stride(1),
                         copy->plane_data(2), copy->stride(2), copy->width(),
                         copy->height());
        copy->set_timestamp_ns(frame_->timestamp_ns());
        copy->set_rotation(frame_->rotation());
        copy->set_pending_flag(frame_->pending_flag());
        copy->set_video_range(frame_->video_range());
        frame_ = std::move(copy);
        SyncFromFrame();
      } else {
        if (!d.plane_data[0] || frame_->width() <= 0 || frame_->height() <= 0)
          return false;
        std::unique_ptr<nbr::NBRVideoFrame> converted = frame_->ToI420(nullptr);
        if (!converted)
          return false;
        frame_ = std::move(converted);
        SyncFromFrame();
      }
      break;
    default:
      break;
  }
  if (frame_->memories().empty() || !frame_->memories()[0])
    return false;
  if (d.supplementary_data)
    frame_->set_analysis_result(video_frame_impl::CopyOctets(
        d.supplementary_data, d.supplementary_data_size));
  if (d.extra_data)
    frame_->set_native_handle(
        video_frame_impl::CopyOctets(d.extra_data, d.extra_data_size));
  return true;
}

bool VideoFrameImpl::isBlackFrame() const {
  if (!frame_ || frame_->width() != 16 || frame_->height() != 16)
    return false;
  std::unique_ptr<nbr::NBRVideoFrame> i420 = frame_->ToI420(nullptr);
  if (!i420 || !i420->plane_data(0) || !i420->plane_data(1) ||
      !i420->plane_data(2))
    return false;
  for (int row = 0; row < 16; ++row) {
    const uint8_t* y = i420->plane_data(0) + row * i420->stride(0);
    for (int col = 0; col < 16; ++col) {
      if (y[col] != 0)
        return false;
    }
  }
  for (int plane = 1; plane <= 2; ++plane) {
    for (int row = 0; row < 8; ++row) {
      const uint8_t* c = i420->plane_data(plane) + row * i420->stride(plane);
      for (int col = 0; col < 8; ++col) {
        if (c[col] != 128)
          return false;
      }
    }
  }
  return true;
}

int64_t VideoFrameImpl::timestampMs() const {
  return frame_ ? frame_->timestamp_us() / 1000 : 0;
}

int VideoFrameImpl::width() const {
  return frame_ ? frame_->width() : 0;
}

int VideoFrameImpl::height() const {
  return frame_ ? frame_->height() : 0;
}

int VideoFrameImpl::rotation() const {
  return frame_ ? frame_->rotation() : 0;
}

bool VideoFrameImpl::pendingFlag() const {
  return frame_ ? frame_->pending_flag() : false;
}

int VideoFrameImpl::videoRange() const {
  return frame_ ? frame_->video_range() : 0;
}

int VideoFrameImpl::planeCount() const {
  return frame_ ? frame_->plane_count() : 3;
}

uint8_t* VideoFrameImpl::planeData(int plane) const {
  if (!frame_ || plane < 0 || plane >= 3)
    return nullptr;
  return frame_->plane_data(plane);
}

int VideoFrameImpl::planeStride(int plane) const {
  if (!frame_ || plane < 0 || plane >= 3)
    return 0;
  return frame_->stride(plane);
}

uint8_t* VideoFrameImpl::extraData(int* size) const {
  const nbr::NBRFrameBytes bytes =
      frame_ ? frame_->native_handle() : nbr::NBRFrameBytes();
  const bool has = bytes && !bytes->empty();
  if (size)
    *size = has ? static_cast<int>(bytes->size()) : 0;
  return has ? bytes->data() : nullptr;
}

uint8_t* VideoFrameImpl::supplementaryData(int* size) const {
  const nbr::NBRFrameBytes bytes =
      frame_ ? frame_->analysis_result() : nbr::NBRFrameBytes();
  const bool has = bytes && !bytes->empty();
  if (size)
    *size = has ? static_cast<int>(bytes->size()) : 0;
  return has ? bytes->data() : nullptr;
}

void* VideoFrameImpl::pixelBuffer() const {
  if (!frame_ || frame_->memory_type() != nbr::kMemoryTypePixelBuffer)
    return nullptr;
  const nbr::NBRMemory* memory = frame_->first_memory().get();
  const nbr::NBRCVPixelBufferMemory* buffer =
      memory ? memory->as_pixel_buffer_memory() : nullptr;
  return buffer ? static_cast<void*>(buffer->pixel_buffer()) : nullptr;
}

void* VideoFrameImpl::textureContext() const {
  const video_frame_impl::TextureMemory* texture =
      video_frame_impl::TextureOf(frame_.get());
  return texture ? texture->texture_context() : nullptr;
}

void VideoFrameImpl::textureMatrix(float matrix[16]) const {
  const video_frame_impl::TextureMemory* texture =
      video_frame_impl::TextureOf(frame_.get());
  if (texture && matrix)
    std::memcpy(matrix, texture->texture_matrix(), 16 * sizeof(float));
}

int VideoFrameImpl::textureId() const {
  const video_frame_impl::TextureMemory* texture =
      video_frame_impl::TextureOf(frame_.get());
  return texture ? texture->texture_id() : 0;
}

vexortc::IVideoFrame* VideoFrameImpl::copy() const {
  VideoFrameImpl* result = nullptr;
  std::unique_ptr<nbr::NBRVideoFrame> deep =
      frame_ ? frame_->DeepCopy(nullptr) : nullptr;
  if (deep)
    result = new VideoFrameImpl(std::move(deep));
  else
    result = new VideoFrameImpl(frame_type_, pixel_format_);
  result->description_ = description_;
  result->frame_type_ = frame_type_;
  result->pixel_format_ = pixel_format_;
  return result;
}

void VideoFrameImpl::release() {
  delete this;
}

void VideoFrameImpl::toI420() {
  if (!frame_)
    return;
  std::unique_ptr<nbr::NBRVideoFrame> converted = frame_->ToI420(nullptr);
  if (!converted)
    return;
  frame_ = std::move(converted);
  SyncFromFrame();
}

int VideoFrameImpl::frameTag() const {
  if (!frame_)
    return 3;
  const nbr::NbrMessageValue* tag = frame_->find_property(0);
  return tag ? tag->GetInt32(3) : 3;
}

std::unique_ptr<nbr::NBRVideoFrame> VideoFrameImpl::TakeFrame() {
  return std::move(frame_);
}

void VideoFrameImpl::SetTimestampMs(int64_t timestamp_ms) {
  if (frame_)
    frame_->set_timestamp_us(timestamp_ms * 1000);
}

void VideoFrameImpl::SetNativeHandle(const nbr::NBRFrameBytes& handle) {
  if (frame_)
    frame_->set_native_handle(handle);
}

const char* RefuseVideoFrameDescription(
    const vexortc::VideoFrameDescription& d) {
  if (d.extra_data_size < 0 || d.extra_data_size > kMaxVideoFrameSideOctets)
    return "extra_data_size is not 0 to 1048576";
  if (d.supplementary_data_size < 0 ||
      d.supplementary_data_size > kMaxVideoFrameSideOctets)
    return "supplementary_data_size is not 0 to 1048576";
  if ((d.extra_data_size > 0 && !d.extra_data) ||
      (d.supplementary_data_size > 0 && !d.supplementary_data))
    return "a side data size without its data";
  if (d.frame_type != vexortc::kVideoFrameTypeRawMemory)
    return nullptr;
  const int32_t width = d.width & ~1;
  const int32_t height = d.height & ~1;
  if (width <= 0 || height <= 0 || width > kMaxVideoFrameSide ||
      height > kMaxVideoFrameSide)
    return "width or height is not 2 to 8192";
  // The octets of one row of each plane the format has.
  int32_t rows[3] = {0, 0, 0};
  switch (d.pixel_format) {
    case vexortc::kVideoPixelFormatI420:
      rows[0] = width;
      rows[1] = rows[2] = width / 2;
      break;
    case vexortc::kVideoPixelFormatNV12:
    case vexortc::kVideoPixelFormatNV21:
      rows[0] = rows[1] = width;
      break;
    case vexortc::kVideoPixelFormatRGBA:
    case vexortc::kVideoPixelFormatARGB:
    case vexortc::kVideoPixelFormatBGRA:
      rows[0] = width * 4;
      break;
    default:
      return "pixel_format is not a memory format";
  }
  for (int plane = 0; plane < 3; ++plane) {
    if (rows[plane] == 0)
      continue;
    if (!d.plane_data[plane])
      return "a plane of the pixel format is null";
    if (d.plane_stride[plane] < rows[plane])
      return "a plane's stride is shorter than a row of the picture";
  }
  return nullptr;
}

vexortc::IVideoFrame* CreateVideoFrameFromDescription(
    const vexortc::VideoFrameDescription& description) {
  if (const char* why = RefuseVideoFrameDescription(description)) {
    VEXO_ENGINE_LOG(kEngineLogError, "VideoFrame")
        << "buildVideoFrame refused: " << why << " (" << description.width
        << "x" << description.height << ", format " << description.pixel_format
        << ", strides " << description.plane_stride[0] << "/"
        << description.plane_stride[1] << "/" << description.plane_stride[2]
        << ")";
    return nullptr;
  }
  auto frame = std::make_unique<VideoFrameImpl>(description.frame_type,
                                                description.pixel_format);
  if (!frame->Fill(description))
    return nullptr;
  return frame.release();
}

std::unique_ptr<VideoFrameImpl> WrapVideoFrame(
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  if (!frame)
    return nullptr;
  return std::make_unique<VideoFrameImpl>(std::move(frame));
}

}  // namespace vexo

vexortc::IVideoFrame* buildVideoFrame(
    const vexortc::VideoFrameDescription& description) {
  return vexo::CreateVideoFrameFromDescription(description);
}
