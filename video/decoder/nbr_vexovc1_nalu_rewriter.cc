#include "video/decoder/nbr_vexovc1_nalu_rewriter.h"

#include "base/rtc/logging.h"
#include "video/decoder/nbr_h264_nalu_rewriter.h"

namespace nbr {

namespace {

uint8_t VexoVC1RewriterNaluType(uint8_t octet) {
  return (octet >> 1) & 0x3f;
}

constexpr uint8_t kVexoVC1RewriterVps = 32;

}  // namespace

core_media::CMVideoFormatDescriptionRef MakeVexoVC1FormatDescription(
    const uint8_t* annexb,
    size_t length) {
  StartCodeNaluReader reader(annexb, length);
  if (!reader.SeekToNextNaluOfType(kVexoVC1RewriterVps,
                                   &VexoVC1RewriterNaluType)) {
    return nullptr;
  }
  const uint8_t* sets[3] = {nullptr, nullptr, nullptr};
  size_t sizes[3] = {0, 0, 0};
  reader.ReadNalu(&sets[0], &sizes[0]);
  if (!reader.ReadNalu(&sets[1], &sizes[1])) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to read SPS";
    return nullptr;
  }
  if (!reader.ReadNalu(&sets[2], &sizes[2])) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to read PPS";
    return nullptr;
  }
  if (!core_media::IsMacOS1013OrLater())
    return nullptr;
  core_media::CMVideoFormatDescriptionRef format;
  if (core_media::CMVideoFormatDescriptionCreateFromHEVCParameterSets(
          core_media::kCFAllocatorDefault, 3, sets, sizes, 4, nullptr,
          &format) != core_media::kCMNoErr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "Failed to create video format description.";
    return nullptr;
  }
  return format;
}

bool BuildVexoVC1SampleBuffer(
    const uint8_t* annexb,
    size_t length,
    const core_media::CMVideoFormatDescriptionRef& format,
    const core_media::CMMemoryPoolRef& pool,
    core_media::CMSampleBufferRef* out_sample_buffer) {
  if (out_sample_buffer == nullptr)
    return false;
  out_sample_buffer->reset();
  StartCodeNaluReader reader(annexb, length);
  if (reader.SeekToNextNaluOfType(kVexoVC1RewriterVps,
                                  &VexoVC1RewriterNaluType)) {
    const uint8_t* unused = nullptr;
    size_t unused_size = 0;
    reader.ReadNalu(&unused, &unused_size);
    if (!reader.ReadNalu(&unused, &unused_size)) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to read SPS";
      return false;
    }
    if (!reader.ReadNalu(&unused, &unused_size)) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to read PPS";
      return false;
    }
  } else {
    reader.SeekToStart();
  }
  // The block comes from the pool's allocator; flattening uses the default
  // allocator.
  return nalu_rewriter_internal::BuildSampleBuffer(
      &reader, format, core_media::CMMemoryPoolGetAllocator(pool), nullptr,
      out_sample_buffer);
}

}  // namespace nbr
