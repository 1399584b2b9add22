// A stand-in for the few CoreMedia services that the hardware decoder's
// sample preparation uses, for platforms without CoreMedia: video format
// descriptions built from H.264 or HEVC parameter sets (copies kept, NAL unit
// length size 4, equality by content), block buffers whose memory comes from
// a memory pool (with the contiguity and data-pointer calls), and
// one-sample sample buffers with their output presentation time. The
// objects are reference counted through std::shared_ptr instead of
// CFRetain/CFRelease. The operating-system version checks answer true.
#ifndef VIDEO_DECODER_CORE_MEDIA_H_
#define VIDEO_DECODER_CORE_MEDIA_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace nbr {
namespace core_media {

using OSStatus = int32_t;

constexpr OSStatus kCMNoErr = 0;
constexpr OSStatus kCMBlockBufferStructureAllocationFailedErr = -12700;
constexpr OSStatus kCMBlockBufferBlockAllocationFailedErr = -12701;
constexpr OSStatus kCMBlockBufferBadOffsetParameterErr = -12703;
constexpr OSStatus kCMBlockBufferBadLengthParameterErr = -12704;
constexpr OSStatus kCMBlockBufferBadPointerParameterErr = -12705;
constexpr OSStatus kCMBlockBufferEmptyBBufErr = -12706;
constexpr OSStatus kCMFormatDescriptionError_InvalidParameter = -12710;
constexpr OSStatus kCMSampleBufferError_RequiredParameterMissing = -12731;

constexpr uint32_t kCMBlockBufferAssureMemoryNowFlag = 1;

// Codec types of the descriptions: 'avc1' and 'hvc1'.
constexpr uint32_t kCMVideoCodecType_H264 = 0x61766331;
constexpr uint32_t kCMVideoCodecType_HEVC = 0x68766331;

struct CMTime {
  int64_t value = 0;
  int32_t timescale = 0;
  bool valid = false;
};
CMTime CMTimeMake(int64_t value, int32_t timescale);

// A video format description: codec type, copies of the parameter sets in
// their given order and the NAL unit length size.
struct CMVideoFormatDescription {
  uint32_t codec_type = 0;
  std::vector<std::vector<uint8_t>> parameter_sets;
  int nal_unit_header_length = 4;
};
using CMVideoFormatDescriptionRef = std::shared_ptr<CMVideoFormatDescription>;

// The allocator argument of the creation calls; only the default one exists
// besides the memory pool's.
struct CFAllocator;
using CFAllocatorRef = std::shared_ptr<CFAllocator>;
constexpr std::nullptr_t kCFAllocatorDefault = nullptr;

// H.264: parameter set 0 an SPS (type 7), the others PPSs (type 8).
OSStatus CMVideoFormatDescriptionCreateFromH264ParameterSets(
    const CFAllocatorRef& allocator,
    size_t parameter_set_count,
    const uint8_t* const* parameter_set_pointers,
    const size_t* parameter_set_sizes,
    int nal_unit_header_length,
    CMVideoFormatDescriptionRef* format_description_out);

// HEVC: a VPS (32), an SPS (33) and a PPS (34), in any order, at least one
// of each.
OSStatus CMVideoFormatDescriptionCreateFromHEVCParameterSets(
    const CFAllocatorRef& allocator,
    size_t parameter_set_count,
    const uint8_t* const* parameter_set_pointers,
    const size_t* parameter_set_sizes,
    int nal_unit_header_length,
    const void* extensions,
    CMVideoFormatDescriptionRef* format_description_out);

// Equal codec type, header length and parameter sets; two nulls are equal.
bool CMFormatDescriptionEqual(const CMVideoFormatDescriptionRef& a,
                              const CMVideoFormatDescriptionRef& b);

// A memory pool: blocks given back by their last holder are reused for
// requests of the same size until the pool is invalidated.
class CMMemoryPool;
using CMMemoryPoolRef = std::shared_ptr<CMMemoryPool>;
CMMemoryPoolRef CMMemoryPoolCreate(const void* options);
CFAllocatorRef CMMemoryPoolGetAllocator(const CMMemoryPoolRef& pool);
void CMMemoryPoolInvalidate(const CMMemoryPoolRef& pool);
// Blocks the pool has made (for tests).
size_t CMMemoryPoolBlockCountForTesting(const CMMemoryPoolRef& pool);

// A block buffer: one or more memory segments seen as one range.
struct CMBlockBuffer {
  std::vector<std::shared_ptr<std::vector<uint8_t>>> segments;
  size_t data_length() const;
};
using CMBlockBufferRef = std::shared_ptr<CMBlockBuffer>;

// With no memory block given, `block_length` octets come from
// `block_allocator` (the default heap when null).
OSStatus CMBlockBufferCreateWithMemoryBlock(
    const CFAllocatorRef& structure_allocator,
    void* memory_block,
    size_t block_length,
    const CFAllocatorRef& block_allocator,
    const void* custom_block_source,
    size_t offset_to_data,
    size_t data_length,
    uint32_t flags,
    CMBlockBufferRef* block_buffer_out);
// Appends a new segment of `length` octets from `block_allocator`.
OSStatus CMBlockBufferAppendMemoryBlock(const CMBlockBufferRef& buffer,
                                        void* memory_block,
                                        size_t length,
                                        const CFAllocatorRef& block_allocator,
                                        const void* custom_block_source,
                                        size_t offset_to_data,
                                        size_t data_length,
                                        uint32_t flags);
bool CMBlockBufferIsRangeContiguous(const CMBlockBufferRef& buffer,
                                    size_t offset,
                                    size_t length);
// A new one-segment buffer holding a copy of the range (length 0: to the
// end).
OSStatus CMBlockBufferCreateContiguous(
    const CFAllocatorRef& structure_allocator,
    const CMBlockBufferRef& source,
    const CFAllocatorRef& block_allocator,
    const void* custom_block_source,
    size_t offset_to_data,
    size_t data_length,
    uint32_t flags,
    CMBlockBufferRef* block_buffer_out);
// The data pointer at `offset` and the lengths from there (of its segment
// and of the whole buffer).
OSStatus CMBlockBufferGetDataPointer(const CMBlockBufferRef& buffer,
                                     size_t offset,
                                     size_t* length_at_offset_out,
                                     size_t* total_length_out,
                                     uint8_t** data_pointer_out);

// A sample buffer of one sample.
struct CMSampleBuffer {
  CMBlockBufferRef data_buffer;
  CMVideoFormatDescriptionRef format_description;
  size_t sample_count = 0;
  bool data_ready = false;
  CMTime output_presentation_time;
};
using CMSampleBufferRef = std::shared_ptr<CMSampleBuffer>;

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
                              CMSampleBufferRef* sample_buffer_out);
OSStatus CMSampleBufferSetOutputPresentationTimeStamp(
    const CMSampleBufferRef& buffer,
    CMTime time);
CMTime CMSampleBufferGetOutputPresentationTimeStamp(
    const CMSampleBufferRef& buffer);

// The operating-system checks of the platform code; this platform has every
// service above.
bool IsMacOS1013OrLater();

}  // namespace core_media
}  // namespace nbr

#endif  // VIDEO_DECODER_CORE_MEDIA_H_
