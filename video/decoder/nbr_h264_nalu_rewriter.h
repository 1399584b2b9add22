// Conversion of Annex B access units (NAL units behind start codes) into
// what a hardware decoder session takes: a format description made from the
// unit's parameter sets, and a one-sample sample buffer holding the other NAL
// units each behind its 4-octet big-endian length. H.264 here, VexoVC1 in
// nbr_vexovc1_nalu_rewriter.h; both share the reader and the writer below.
#ifndef VIDEO_DECODER_NBR_H264_NALU_REWRITER_H_
#define VIDEO_DECODER_NBR_H264_NALU_REWRITER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media_engine/video/nbr_nalu.h"
#include "video/decoder/core_media.h"

namespace nbr {

// Walks the NAL units of an Annex B buffer.
class StartCodeNaluReader {
 public:
  StartCodeNaluReader(const uint8_t* data, size_t length);

  // Moves to the next unit of `type` (by `type_of`) at or after the
  // position, skipping empty units; false at the end.
  bool SeekToNextNaluOfType(uint8_t type, uint8_t (*type_of)(uint8_t octet));
  // The unit at the position; advances. False at the end.
  bool ReadNalu(const uint8_t** payload, size_t* payload_size);
  void SeekToStart() { index_ = 0; }
  // Octets from the start code of the unit at the position to the end of the
  // buffer (0 at the end).
  size_t BytesRemaining() const;
  // The units from the position on, without moving.
  std::vector<NaluIndex> RemainingNalus() const;

 private:
  const uint8_t* data_;
  size_t length_;
  std::vector<NaluIndex> nalus_;
  size_t index_ = 0;
};

// Writes NAL units as 4-octet big-endian length plus payload.
class LengthPrefixNaluWriter {
 public:
  LengthPrefixNaluWriter(uint8_t* data, size_t length);
  // False, writing nothing, when 4 + size octets do not fit.
  bool WriteNalu(const uint8_t* payload, size_t size);
  size_t BytesRemaining() const { return length_ - offset_; }

 private:
  uint8_t* data_;
  size_t length_;
  size_t offset_ = 0;
};

// The H.264 format description of the unit's SPS and the unit after it;
// null when the unit has no SPS (no log) or the description fails.
core_media::CMVideoFormatDescriptionRef MakeH264FormatDescription(
    const uint8_t* annexb,
    size_t length);

// The sample buffer of the unit without its SPS and PPS, its block from
// `pool`; false (and no buffer) on failure.
bool BuildH264SampleBuffer(
    const uint8_t* annexb,
    size_t length,
    const core_media::CMVideoFormatDescriptionRef& format,
    const core_media::CMMemoryPoolRef& pool,
    core_media::CMSampleBufferRef* out_sample_buffer);

namespace nalu_rewriter_internal {

// Builds the sample buffer of the units left in `reader` (block from
// `block_allocator`; flattening with `flatten_allocator`). The block holds
// 4 + size octets per unit, so units behind three-octet start codes fit too;
// a unit that still does not fit fails the build.
bool BuildSampleBuffer(StartCodeNaluReader* reader,
                       const core_media::CMVideoFormatDescriptionRef& format,
                       const core_media::CFAllocatorRef& block_allocator,
                       const core_media::CFAllocatorRef& flatten_allocator,
                       core_media::CMSampleBufferRef* out_sample_buffer);

}  // namespace nalu_rewriter_internal
}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_H264_NALU_REWRITER_H_
