#include "media_engine/video/parse_picture_type.h"

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_payload_type_allocator.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {

namespace {

// False (logged) for a fragment outside the payload or without octets.
bool PictureTypeFragmentValid(const StreamMemory& memory, size_t i) {
  const size_t offset = memory.fragments()[i].offset;
  const size_t length = memory.fragments()[i].length;
  if (offset >= memory.size()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "offset of fragmentation is invalid: " << offset;
    return false;
  }
  if (length == 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "length of fragmentation is invalid: " << length;
    return false;
  }
  return true;
}

}  // namespace

int32_t ParsePictureType(uint8_t codec_type, StreamMemory* memory) {
  if (memory == nullptr || !memory->has_buffer())
    return kNbrPictureUnknown;
  if (memory->fragment_count() == 0) {
    for (const NaluIndex& index :
         FindNaluIndices(memory->data(), memory->size())) {
      memory->add_fragment(index.payload_start_offset, index.payload_size);
    }
  }
  bool has_vps = codec_type == 0;
  bool has_sps = false, has_pps = false, has_idr = false;
  const size_t count = memory->fragment_count();
  if (codec_type == 0) {
    for (size_t i = 0; i < count; ++i) {
      if (!PictureTypeFragmentValid(*memory, i))
        return kNbrPictureUnknown;
      const uint8_t type = *memory->fragment_data(i) & 0x1F;
      has_sps |= type == 7;
      has_pps |= type == 8;
      has_idr |= type == 5;
    }
  } else if (codec_type == 1) {
    for (size_t i = 0; i < count; ++i) {
      if (!PictureTypeFragmentValid(*memory, i))
        return kNbrPictureUnknown;
      const uint8_t type = (*memory->fragment_data(i) >> 1) & 0x3F;
      has_idr |= type >= 16 && type <= 21;
      has_vps |= type == 32;
      has_sps |= type == 33;
      has_pps |= type == 34;
    }
  } else if (count != 0) {
    if (!PictureTypeFragmentValid(*memory, 0))
      return kNbrPictureUnknown;
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "unknown codec standard: " << VideoCodecTypeName(codec_type);
    return kNbrPictureUnknown;
  }
  if (has_idr && has_sps && has_pps && has_vps)
    return kNbrPictureKey;
  if (!has_idr && !has_sps && !has_pps && (codec_type != 1 || !has_vps))
    return kNbrPictureDelta;
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "found incomplete idr slices with codec standard: "
      << VideoCodecTypeName(codec_type) << ", has_vps: " << has_vps
      << ", has_sps: " << has_sps << ", has_pps: " << has_pps
      << ", has_idr: " << has_idr;
  return kNbrPictureUnknown;
}

}  // namespace nbr
