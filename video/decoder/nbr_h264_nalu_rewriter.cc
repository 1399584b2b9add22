#include "video/decoder/nbr_h264_nalu_rewriter.h"

#include <string.h>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

uint8_t H264RewriterNaluType(uint8_t octet) {
  return octet & 0x1f;
}

constexpr uint8_t kH264RewriterSps = 7;

}  // namespace

StartCodeNaluReader::StartCodeNaluReader(const uint8_t* data, size_t length)
    : data_(data), length_(length) {
  if (data_ != nullptr && length_ >= 4)
    nalus_ = FindNaluIndices(data_, length_);
}

bool StartCodeNaluReader::SeekToNextNaluOfType(
    uint8_t type,
    uint8_t (*type_of)(uint8_t octet)) {
  for (; index_ < nalus_.size(); ++index_) {
    const NaluIndex& nalu = nalus_[index_];
    if (nalu.payload_size == 0)
      continue;
    if (type_of(data_[nalu.payload_start_offset]) == type)
      return true;
  }
  return false;
}

bool StartCodeNaluReader::ReadNalu(const uint8_t** payload,
                                   size_t* payload_size) {
  if (index_ >= nalus_.size())
    return false;
  const NaluIndex& nalu = nalus_[index_++];
  *payload = data_ + nalu.payload_start_offset;
  *payload_size = static_cast<size_t>(nalu.payload_size);
  return true;
}

size_t StartCodeNaluReader::BytesRemaining() const {
  if (index_ >= nalus_.size())
    return 0;
  return length_ - static_cast<size_t>(nalus_[index_].start_offset);
}

std::vector<NaluIndex> StartCodeNaluReader::RemainingNalus() const {
  if (index_ >= nalus_.size())
    return {};
  return std::vector<NaluIndex>(nalus_.begin() + index_, nalus_.end());
}

LengthPrefixNaluWriter::LengthPrefixNaluWriter(uint8_t* data, size_t length)
    : data_(data), length_(data ? length : 0) {}

bool LengthPrefixNaluWriter::WriteNalu(const uint8_t* payload, size_t size) {
  if (size > 0xffffffffu || BytesRemaining() < 4 ||
      BytesRemaining() - 4 < size) {
    return false;
  }
  uint8_t* out = data_ + offset_;
  out[0] = static_cast<uint8_t>(size >> 24);
  out[1] = static_cast<uint8_t>(size >> 16);
  out[2] = static_cast<uint8_t>(size >> 8);
  out[3] = static_cast<uint8_t>(size);
  if (size > 0)
    memcpy(out + 4, payload, size);
  offset_ += 4 + size;
  return true;
}

core_media::CMVideoFormatDescriptionRef MakeH264FormatDescription(
    const uint8_t* annexb,
    size_t length) {
  StartCodeNaluReader reader(annexb, length);
  if (!reader.SeekToNextNaluOfType(kH264RewriterSps, &H264RewriterNaluType))
    return nullptr;
  const uint8_t* sets[2] = {nullptr, nullptr};
  size_t sizes[2] = {0, 0};
  reader.ReadNalu(&sets[0], &sizes[0]);
  if (!reader.ReadNalu(&sets[1], &sizes[1])) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to read PPS";
    return nullptr;
  }
  core_media::CMVideoFormatDescriptionRef format;
  if (core_media::CMVideoFormatDescriptionCreateFromH264ParameterSets(
          core_media::kCFAllocatorDefault, 2, sets, sizes, 4, &format) !=
      core_media::kCMNoErr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "Failed to create video format description.";
    return nullptr;
  }
  return format;
}

bool BuildH264SampleBuffer(
    const uint8_t* annexb,
    size_t length,
    const core_media::CMVideoFormatDescriptionRef& format,
    const core_media::CMMemoryPoolRef& pool,
    core_media::CMSampleBufferRef* out_sample_buffer) {
  if (out_sample_buffer == nullptr)
    return false;
  out_sample_buffer->reset();
  StartCodeNaluReader reader(annexb, length);
  if (reader.SeekToNextNaluOfType(kH264RewriterSps, &H264RewriterNaluType)) {
    const uint8_t* unused = nullptr;
    size_t unused_size = 0;
    reader.ReadNalu(&unused, &unused_size);
    if (!reader.ReadNalu(&unused, &unused_size)) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to read PPS";
      return false;
    }
  } else {
    reader.SeekToStart();
  }
  const core_media::CFAllocatorRef allocator =
      core_media::CMMemoryPoolGetAllocator(pool);
  return nalu_rewriter_internal::BuildSampleBuffer(
      &reader, format, allocator, allocator, out_sample_buffer);
}

namespace nalu_rewriter_internal {

bool BuildSampleBuffer(StartCodeNaluReader* reader,
                       const core_media::CMVideoFormatDescriptionRef& format,
                       const core_media::CFAllocatorRef& block_allocator,
                       const core_media::CFAllocatorRef& flatten_allocator,
                       core_media::CMSampleBufferRef* out_sample_buffer) {
  // Each kept unit needs its payload and a 4-octet length, whatever the
  // size of the start code it had.
  size_t size = 0;
  for (const NaluIndex& nalu : reader->RemainingNalus())
    size += 4 + static_cast<size_t>(nalu.payload_size);

  core_media::CMBlockBufferRef block;
  core_media::OSStatus status = core_media::CMBlockBufferCreateWithMemoryBlock(
      core_media::kCFAllocatorDefault, nullptr, size, block_allocator, nullptr,
      0, size, core_media::kCMBlockBufferAssureMemoryNowFlag, &block);
  if (status != core_media::kCMNoErr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to create block buffer.";
    return false;
  }
  if (!core_media::CMBlockBufferIsRangeContiguous(block, 0, 0)) {
    core_media::CMBlockBufferRef contiguous;
    status = core_media::CMBlockBufferCreateContiguous(
        core_media::kCFAllocatorDefault, block, flatten_allocator, nullptr, 0,
        0, 0, &contiguous);
    if (status != core_media::kCMNoErr) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "Failed to flatten non-contiguous block buffer: " << status;
      return false;
    }
    block = std::move(contiguous);
  }
  size_t total = 0;
  uint8_t* data = nullptr;
  status =
      core_media::CMBlockBufferGetDataPointer(block, 0, nullptr, &total, &data);
  if (status != core_media::kCMNoErr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to get block buffer data pointer.";
    return false;
  }
  LengthPrefixNaluWriter writer(data, total);
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
  while (reader->ReadNalu(&payload, &payload_size)) {
    if (!writer.WriteNalu(payload, payload_size)) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "Failed to write NAL unit of size " << payload_size;
      return false;
    }
  }
  core_media::CMSampleBufferRef sample;
  status = core_media::CMSampleBufferCreate(
      core_media::kCFAllocatorDefault, block, true, nullptr, nullptr, format, 1,
      0, nullptr, 0, nullptr, &sample);
  if (status != core_media::kCMNoErr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to create sample buffer.";
    return false;
  }
  *out_sample_buffer = std::move(sample);
  return true;
}

}  // namespace nalu_rewriter_internal
}  // namespace nbr
