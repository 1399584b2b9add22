#include "video/parse_picture_type.h"

#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "video/h264_parameter_sets.h"

namespace nbr {
namespace parse_picture_type {

// Enough of a slice NAL for first_mb_in_slice and slice_type.
constexpr size_t kSliceHeaderPrefix = 16;

int32_t SliceType(const uint8_t* nal, size_t size) {
  // nal[0] is the NAL header.
  const size_t length =
      size - 1 < kSliceHeaderPrefix ? size - 1 : kSliceHeaderPrefix;
  std::vector<uint8_t> rbsp = H264UnescapeRbsp(nal + 1, length);
  NbrBitReader reader(rbsp.data(), rbsp.size());
  uint32_t first_mb = 0;
  uint32_t slice_type = 0;
  if (!reader.ReadExpGolomb(&first_mb) || !reader.ReadExpGolomb(&slice_type))
    return kNbrPictureUnknown;
  switch (slice_type % 5) {
    case 0:  // P
    case 3:  // SP
      return slice_type <= 9 ? kNbrPictureP : kNbrPictureUnknown;
    case 1:  // B
      return slice_type <= 9 ? kNbrPictureB : kNbrPictureUnknown;
    default:  // I, SI
      return slice_type <= 9 ? kNbrPictureI : kNbrPictureUnknown;
  }
}

}  // namespace parse_picture_type

int32_t ParsePictureType(int32_t codec, const uint8_t* data, size_t size) {
  if (codec != 0 || data == nullptr)
    return kNbrPictureUnknown;
  size_t i = 0;
  while (i + 3 <= size) {
    // Find the next start code (00 00 01, also the tail of 00 00 00 01).
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
      ++i;
      continue;
    }
    const size_t nal = i + 3;
    if (nal >= size)
      break;
    const uint8_t nal_type = data[nal] & 0x1f;
    if (nal_type == 5)
      return kNbrPictureI;
    if (nal_type == 1 && size - nal >= 2)
      return parse_picture_type::SliceType(data + nal, size - nal);
    i = nal;
  }
  return kNbrPictureUnknown;
}

}  // namespace nbr
