#include "video/decoder/core_media.h"

#include <string.h>

#include <algorithm>
#include <list>
#include <mutex>

namespace nbr {
namespace core_media {

// The allocator of a memory pool (the default allocator is null).
struct CFAllocator {
  std::weak_ptr<CMMemoryPool> pool;
};

class CMMemoryPool : public std::enable_shared_from_this<CMMemoryPool> {
 public:
  std::shared_ptr<std::vector<uint8_t>> Allocate(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!invalidated_) {
      for (const auto& block : blocks_) {
        if (block.use_count() == 1 && block->size() == size)
          return block;
      }
    }
    auto block = std::make_shared<std::vector<uint8_t>>(size);
    ++made_;
    if (!invalidated_)
      blocks_.push_back(block);
    return block;
  }
  void Invalidate() {
    std::lock_guard<std::mutex> lock(mutex_);
    invalidated_ = true;
    blocks_.clear();
  }
  size_t made() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
  }
  const CFAllocatorRef& allocator() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!allocator_) {
      allocator_ = std::make_shared<CFAllocator>();
      allocator_->pool = weak_from_this();
    }
    return allocator_;
  }

 private:
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<std::vector<uint8_t>>> blocks_;
  bool invalidated_ = false;
  size_t made_ = 0;
  CFAllocatorRef allocator_;
};

namespace {

std::shared_ptr<std::vector<uint8_t>> AllocateCoreMediaBlock(
    const CFAllocatorRef& allocator,
    size_t size) {
  if (allocator) {
    if (std::shared_ptr<CMMemoryPool> pool = allocator->pool.lock())
      return pool->Allocate(size);
  }
  return std::make_shared<std::vector<uint8_t>>(size);
}

OSStatus CreateCoreMediaFormat(uint32_t codec_type,
                               size_t count,
                               const uint8_t* const* pointers,
                               const size_t* sizes,
                               int nal_unit_header_length,
                               CMVideoFormatDescriptionRef* out) {
  auto format = std::make_shared<CMVideoFormatDescription>();
  format->codec_type = codec_type;
  format->nal_unit_header_length = nal_unit_header_length;
  for (size_t i = 0; i < count; ++i)
    format->parameter_sets.emplace_back(pointers[i], pointers[i] + sizes[i]);
  *out = std::move(format);
  return kCMNoErr;
}

bool CoreMediaArgumentsValid(size_t count,
                             const uint8_t* const* pointers,
                             const size_t* sizes,
                             int nal_unit_header_length,
                             const CMVideoFormatDescriptionRef* out) {
  if (out == nullptr || pointers == nullptr || sizes == nullptr)
    return false;
  if (nal_unit_header_length != 1 && nal_unit_header_length != 2 &&
      nal_unit_header_length != 4) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (pointers[i] == nullptr || sizes[i] == 0)
      return false;
  }
  return true;
}

}  // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale) {
  CMTime time;
  time.value = value;
  time.timescale = timescale;
  time.valid = timescale > 0;
  return time;
}

OSStatus CMVideoFormatDescriptionCreateFromH264ParameterSets(
    const CFAllocatorRef& allocator,
    size_t parameter_set_count,
    const uint8_t* const* parameter_set_pointers,
    const size_t* parameter_set_sizes,
    int nal_unit_header_length,
    CMVideoFormatDescriptionRef* format_description_out) {
  (void)allocator;
  if (parameter_set_count < 2 ||
      !CoreMediaArgumentsValid(parameter_set_count, parameter_set_pointers,
                               parameter_set_sizes, nal_unit_header_length,
                               format_description_out)) {
    return kCMFormatDescriptionError_InvalidParameter;
  }
  if ((parameter_set_pointers[0][0] & 0x1f) != 7)
    return kCMFormatDescriptionError_InvalidParameter;
  for (size_t i = 1; i < parameter_set_count; ++i) {
    if ((parameter_set_pointers[i][0] & 0x1f) != 8)
      return kCMFormatDescriptionError_InvalidParameter;
  }
  return CreateCoreMediaFormat(kCMVideoCodecType_H264, parameter_set_count,
                               parameter_set_pointers, parameter_set_sizes,
                               nal_unit_header_length, format_description_out);
}

OSStatus CMVideoFormatDescriptionCreateFromHEVCParameterSets(
    const CFAllocatorRef& allocator,
    size_t parameter_set_count,
    const uint8_t* const* parameter_set_pointers,
    const size_t* parameter_set_sizes,
    int nal_unit_header_length,
    const void* extensions,
    CMVideoFormatDescriptionRef* format_description_out) {
  (void)allocator;
  (void)extensions;
  if (parameter_set_count < 3 ||
      !CoreMediaArgumentsValid(parameter_set_count, parameter_set_pointers,
                               parameter_set_sizes, nal_unit_header_length,
                               format_description_out)) {
    return kCMFormatDescriptionError_InvalidParameter;
  }
  bool seen[3] = {false, false, false};
  for (size_t i = 0; i < parameter_set_count; ++i) {
    if (parameter_set_sizes[i] < 2)
      return kCMFormatDescriptionError_InvalidParameter;
    const int type = (parameter_set_pointers[i][0] >> 1) & 0x3f;
    if (type < 32 || type > 34)
      return kCMFormatDescriptionError_InvalidParameter;
    seen[type - 32] = true;
  }
  if (!seen[0] || !seen[1] || !seen[2])
    return kCMFormatDescriptionError_InvalidParameter;
  return CreateCoreMediaFormat(kCMVideoCodecType_HEVC, parameter_set_count,
                               parameter_set_pointers, parameter_set_sizes,
                               nal_unit_header_length, format_description_out);
}

bool CMFormatDescriptionEqual(const CMVideoFormatDescriptionRef& a,
                              const CMVideoFormatDescriptionRef& b) {
  if (!a || !b)
    return !a && !b;
  return a->codec_type == b->codec_type &&
         a->nal_unit_header_length == b->nal_unit_header_length &&
         a->parameter_sets == b->parameter_sets;
}

CMMemoryPoolRef CMMemoryPoolCreate(const void* options) {
  (void)options;
  return std::make_shared<CMMemoryPool>();
}

CFAllocatorRef CMMemoryPoolGetAllocator(const CMMemoryPoolRef& pool) {
  return pool ? pool->allocator() : nullptr;
}

void CMMemoryPoolInvalidate(const CMMemoryPoolRef& pool) {
  if (pool)
    pool->Invalidate();
}

size_t CMMemoryPoolBlockCountForTesting(const CMMemoryPoolRef& pool) {
  return pool ? pool->made() : 0;
}

size_t CMBlockBuffer::data_length() const {
  size_t total = 0;
  for (const auto& segment : segments)
    total += segment->size();
  return total;
}

OSStatus CMBlockBufferCreateWithMemoryBlock(
    const CFAllocatorRef& structure_allocator,
    void* memory_block,
    size_t block_length,
    const CFAllocatorRef& block_allocator,
    const void* custom_block_source,
    size_t offset_to_data,
    size_t data_length,
    uint32_t flags,
    CMBlockBufferRef* block_buffer_out) {
  (void)structure_allocator;
  if (block_buffer_out == nullptr)
    return kCMBlockBufferBadPointerParameterErr;
  auto buffer = std::make_shared<CMBlockBuffer>();
  const OSStatus status = CMBlockBufferAppendMemoryBlock(
      buffer, memory_block, block_length, block_allocator, custom_block_source,
      offset_to_data, data_length, flags);
  if (status != kCMNoErr)
    return status;
  *block_buffer_out = std::move(buffer);
  return kCMNoErr;
}

OSStatus CMBlockBufferAppendMemoryBlock(const CMBlockBufferRef& buffer,
                                        void* memory_block,
                                        size_t length,
                                        const CFAllocatorRef& block_allocator,
                                        const void* custom_block_source,
                                        size_t offset_to_data,
                                        size_t data_length,
                                        uint32_t flags) {
  (void)custom_block_source;
  (void)flags;
  if (!buffer)
    return kCMBlockBufferBadPointerParameterErr;
  // Caller-owned memory is not supported by the stand-in: its blocks always
  // come from an allocator.
  if (memory_block != nullptr)
    return kCMBlockBufferBadPointerParameterErr;
  if (length == 0 || data_length == 0)
    return kCMBlockBufferBadLengthParameterErr;
  if (offset_to_data > length || data_length > length - offset_to_data)
    return kCMBlockBufferBadOffsetParameterErr;
  auto block = AllocateCoreMediaBlock(block_allocator, data_length);
  if (!block)
    return kCMBlockBufferBlockAllocationFailedErr;
  buffer->segments.push_back(std::move(block));
  return kCMNoErr;
}

bool CMBlockBufferIsRangeContiguous(const CMBlockBufferRef& buffer,
                                    size_t offset,
                                    size_t length) {
  if (!buffer)
    return false;
  const size_t total = buffer->data_length();
  if (length == 0)
    length = total > offset ? total - offset : 0;
  if (offset > total || length > total - offset)
    return false;
  size_t start = 0;
  for (const auto& segment : buffer->segments) {
    const size_t end = start + segment->size();
    if (offset >= start && offset < end)
      return offset + length <= end;
    start = end;
  }
  return length == 0;
}

OSStatus CMBlockBufferCreateContiguous(
    const CFAllocatorRef& structure_allocator,
    const CMBlockBufferRef& source,
    const CFAllocatorRef& block_allocator,
    const void* custom_block_source,
    size_t offset_to_data,
    size_t data_length,
    uint32_t flags,
    CMBlockBufferRef* block_buffer_out) {
  (void)structure_allocator;
  (void)custom_block_source;
  (void)flags;
  if (!source || block_buffer_out == nullptr)
    return kCMBlockBufferBadPointerParameterErr;
  const size_t total = source->data_length();
  if (total == 0)
    return kCMBlockBufferEmptyBBufErr;
  if (offset_to_data > total)
    return kCMBlockBufferBadOffsetParameterErr;
  if (data_length == 0)
    data_length = total - offset_to_data;
  if (data_length > total - offset_to_data)
    return kCMBlockBufferBadLengthParameterErr;
  auto block = AllocateCoreMediaBlock(block_allocator, data_length);
  size_t skip = offset_to_data;
  size_t written = 0;
  for (const auto& segment : source->segments) {
    if (written == data_length)
      break;
    if (skip >= segment->size()) {
      skip -= segment->size();
      continue;
    }
    const size_t n = std::min(segment->size() - skip, data_length - written);
    memcpy(block->data() + written, segment->data() + skip, n);
    written += n;
    skip = 0;
  }
  auto buffer = std::make_shared<CMBlockBuffer>();
  buffer->segments.push_back(std::move(block));
  *block_buffer_out = std::move(buffer);
  return kCMNoErr;
}

OSStatus CMBlockBufferGetDataPointer(const CMBlockBufferRef& buffer,
                                     size_t offset,
                                     size_t* length_at_offset_out,
                                     size_t* total_length_out,
                                     uint8_t** data_pointer_out) {
  if (!buffer)
    return kCMBlockBufferBadPointerParameterErr;
  const size_t total = buffer->data_length();
  if (total == 0)
    return kCMBlockBufferEmptyBBufErr;
  if (offset >= total)
    return kCMBlockBufferBadOffsetParameterErr;
  size_t start = 0;
  for (const auto& segment : buffer->segments) {
    const size_t end = start + segment->size();
    if (offset < end) {
      if (length_at_offset_out)
        *length_at_offset_out = end - offset;
      if (total_length_out)
        *total_length_out = total;
      if (data_pointer_out)
        *data_pointer_out = segment->data() + (offset - start);
      return kCMNoErr;
    }
    start = end;
  }
  return kCMBlockBufferBadOffsetParameterErr;
}

OSStatus CMSampleBufferCreate(const CFAllocatorRef& allocator,
                              const CMBlockBufferRef& data_buffer,
                              bool data_ready,
                              const void* make_data_ready_callback,
                              const void* make_data_ready_refcon,
                              const CMVideoFormatDescriptionRef& format,
                              size_t num_samples,
                              size_t num_timing_entries,
                              const void* timing_array,
                              size_t num_size_entries,
                              const size_t* size_array,
                              CMSampleBufferRef* sample_buffer_out) {
  (void)allocator;
  (void)make_data_ready_callback;
  (void)make_data_ready_refcon;
  (void)num_timing_entries;
  (void)timing_array;
  (void)num_size_entries;
  (void)size_array;
  if (sample_buffer_out == nullptr || (num_samples > 0 && !data_buffer))
    return kCMSampleBufferError_RequiredParameterMissing;
  auto sample = std::make_shared<CMSampleBuffer>();
  sample->data_buffer = data_buffer;
  sample->format_description = format;
  sample->sample_count = num_samples;
  sample->data_ready = data_ready;
  *sample_buffer_out = std::move(sample);
  return kCMNoErr;
}

OSStatus CMSampleBufferSetOutputPresentationTimeStamp(
    const CMSampleBufferRef& buffer,
    CMTime time) {
  if (!buffer)
    return kCMSampleBufferError_RequiredParameterMissing;
  buffer->output_presentation_time = time;
  return kCMNoErr;
}

CMTime CMSampleBufferGetOutputPresentationTimeStamp(
    const CMSampleBufferRef& buffer) {
  return buffer ? buffer->output_presentation_time : CMTime();
}

bool IsMacOS1013OrLater() {
  return true;
}

}  // namespace core_media
}  // namespace nbr
