#include "media_engine/video/nbr_video_frame_converter.h"

#include <list>
#include <utility>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_frame/video_color_space.h"

namespace nbr {

NBRI420BufferAdapter::NBRI420BufferAdapter(const NBRVideoFrame& frame)
    : memory_(frame.first_memory()),
      pixel_format_(frame.pixel_format()),
      info_(*frame.info()) {}

NBRI420BufferAdapter::~NBRI420BufferAdapter() = default;

namespace nbr_video_frame_converter {

// Release action of a CPU block that wraps a media-base buffer's planes:
// drops the reference the block held.
void ReleaseBufferReference(void* /*data*/, size_t /*size*/, void* user) {
  static_cast<vexo::VideoFrameBuffer*>(user)->Release();
}

vexo::VideoRotation RotationOf(int32_t degrees) {
  switch (degrees) {
    case 90:
      return vexo::kVideoRotation_90;
    case 180:
      return vexo::kVideoRotation_180;
    case 270:
      return vexo::kVideoRotation_270;
    default:
      return vexo::kVideoRotation_0;
  }
}

}  // namespace nbr_video_frame_converter

std::unique_ptr<NBRVideoFrame> ConvertToNBRVideoFrame(
    const vexo::VideoFrame& media_frame) {
  rtc::scoped_refptr<vexo::VideoFrameBuffer> buffer =
      media_frame.video_frame_buffer();
  std::shared_ptr<NBRMemory> memory;
  rtc::scoped_refptr<vexo::I420BufferInterface> i420;
  int32_t pixel_format = 0;
  if (buffer && buffer->type() == vexo::VideoFrameBuffer::Type::kI420) {
    i420 = buffer->ToI420();
  }
  if (i420) {
    const int height = i420->height();
    const uint64_t size =
        static_cast<uint64_t>(i420->StrideY()) * height +
        static_cast<uint64_t>(i420->StrideU() + i420->StrideV()) *
            ((height + 1) / 2);
    // The block keeps one reference to the buffer until it is freed; the
    // pixels are only read through it.
    vexo::I420BufferInterface* held = i420.get();
    held->AddRef();
    auto cpu = std::make_shared<NBRCpuMemory>(
        const_cast<uint8_t*>(held->DataY()), size, true, held);
    cpu->set_release_callback(
        nbr_video_frame_converter::ReleaseBufferReference);
    memory = std::move(cpu);
    pixel_format = kPixelFormatI420;
  } else if (buffer &&
             buffer->type() == vexo::VideoFrameBuffer::Type::kNative) {
    std::unique_ptr<NBRCVPixelBufferMemory> pixels =
        MakePixelBufferMemory(buffer);
    if (pixels) {
      pixel_format = pixels->pixel_format();
      memory = std::move(pixels);
    }
  }

  auto frame = std::make_unique<NBRVideoFrame>(pixel_format);
  const int64_t timestamp_ns = media_frame.timestamp_us() * 1000;
  frame->set_side_data(vcap, static_cast<uint64_t>(timestamp_ns));
  frame->set_native_handle(
      std::static_pointer_cast<std::vector<uint8_t>>(media_frame.attachment()));
  if (!media_frame.attachment_list().empty()) {
    frame->set_metadata_list(
        std::list<std::shared_ptr<void>>(media_frame.attachment_list().begin(),
                                         media_frame.attachment_list().end()));
  }
  frame->set_analysis_result(std::static_pointer_cast<std::vector<uint8_t>>(
      media_frame.list_attachment()));
  frame->set_width(media_frame.width());
  frame->set_height(media_frame.height());
  frame->set_rotation(static_cast<int32_t>(media_frame.rotation()));
  frame->set_rtp_timestamp(media_frame.timestamp());
  frame->set_ntp_time_ms(media_frame.ntp_time_ms());
  if (media_frame.color_space())
    frame->set_video_range(media_frame.color_space()->ToPreset());
  if (memory)
    frame->append_shared_memory(memory);
  if (i420) {
    frame->set_plane_data(0, const_cast<uint8_t*>(i420->DataY()));
    frame->set_plane_data(1, const_cast<uint8_t*>(i420->DataU()));
    frame->set_plane_data(2, const_cast<uint8_t*>(i420->DataV()));
    frame->set_stride(0, i420->StrideY());
    frame->set_stride(1, i420->StrideU());
    frame->set_stride(2, i420->StrideV());
  }
  frame->set_timestamp_ns(timestamp_ns);
  return frame;
}

vexo::VideoFrame ConvertToMediaVideoFrame(const NBRVideoFrame& frame) {
  rtc::scoped_refptr<vexo::VideoFrameBuffer> buffer;
  const int32_t memory_type = frame.memory_type();
  if (memory_type == kMemoryTypeCpu) {
    if (frame.pixel_format() == kPixelFormatI420) {
      buffer = MakeI420BufferAdapter(frame);
    } else {
      std::unique_ptr<NBRVideoFrame> converted = frame.ToI420(nullptr);
      // A conversion that fails its check has no planes to wrap: the media
      // frame then goes without a buffer.
      if (check_input_video_frame("frame_converter", converted.get(), true) ==
          0) {
        buffer = MakeI420BufferAdapter(*converted);
      }
    }
  } else if (memory_type == kMemoryTypePixelBuffer) {
    std::shared_ptr<NBRMemory> first = frame.first_memory();
    const NBRCVPixelBufferMemory* pixels =
        first ? first->as_pixel_buffer_memory() : nullptr;
    if (pixels)
      buffer = MakeNativeFrameBuffer(*pixels);
  }

  const std::list<std::shared_ptr<void>>& metadata = frame.metadata_list();
  vexo::VideoFrame::Builder builder;
  builder.set_video_frame_buffer(buffer)
      .set_rotation(nbr_video_frame_converter::RotationOf(frame.rotation()))
      .set_timestamp_us(frame.timestamp_ns() / 1000)
      .set_timestamp_rtp(static_cast<uint32_t>(frame.rtp_timestamp()))
      .set_ntp_time_ms(frame.ntp_time_ms())
      .set_attachment(frame.native_handle())
      .set_attachment_list(
          std::vector<std::shared_ptr<void>>(metadata.begin(), metadata.end()))
      .set_list_attachment(frame.analysis_result());
  if (frame.video_range() != 0) {
    VideoColorSpace color_space;
    color_space.FromPreset(frame.video_range());
    builder.set_color_space(&color_space);
  }
  return builder.build();
}

std::unique_ptr<NBRCVPixelBufferMemory> MakePixelBufferMemory(
    const rtc::scoped_refptr<vexo::VideoFrameBuffer>& buffer) {
  if (!buffer || buffer->type() != vexo::VideoFrameBuffer::Type::kNative)
    return nullptr;
  const auto* native = dynamic_cast<const PlatformFrameBuffer*>(buffer.get());
  const auto* object =
      native ? dynamic_cast<const RTCCVPixelBuffer*>(native->object().get())
             : nullptr;
  if (!object || !object->pixelBuffer())
    return nullptr;
  return std::make_unique<NBRCVPixelBufferMemory>(object->pixelBuffer());
}

rtc::scoped_refptr<vexo::VideoFrameBuffer> MakeNativeFrameBuffer(
    const NBRCVPixelBufferMemory& memory) {
  std::shared_ptr<RTCCVPixelBuffer> object =
      RTCCVPixelBuffer::initWithPixelBuffer(memory.pixel_buffer());
  if (!object)
    return nullptr;
  return rtc::make_ref_counted<PlatformFrameBuffer>(std::move(object));
}

rtc::scoped_refptr<NBRI420BufferAdapter> MakeI420BufferAdapter(
    const NBRVideoFrame& frame) {
  // Without planes there is nothing to view; a sink would read through
  // null pointers.
  if (frame.pixel_format() != kPixelFormatI420 ||
      frame.memory_type() != kMemoryTypeCpu || !frame.first_memory() ||
      !frame.plane_data(0) || !frame.plane_data(1) || !frame.plane_data(2))
    return nullptr;
  return rtc::make_ref_counted<NBRI420BufferAdapter>(frame);
}

}  // namespace nbr
