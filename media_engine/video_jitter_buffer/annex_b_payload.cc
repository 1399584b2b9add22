#include "media_engine/video_jitter_buffer/annex_b_payload.h"

namespace nbr {

void AppendAnnexBStartCode(std::vector<uint8_t>* out) {
  static constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
  out->insert(out->end(), kStartCode, kStartCode + 4);
}

bool AppendAnnexBPayload(const uint8_t* data,
                         size_t size,
                         size_t aggregation_header_size,
                         bool first_in_frame,
                         std::vector<uint8_t>* out) {
  constexpr size_t kLengthFieldSize = 2;
  if (aggregation_header_size == 0) {
    if (first_in_frame)
      AppendAnnexBStartCode(out);
    out->insert(out->end(), data, data + size);
    return true;
  }
  if (size <= aggregation_header_size)
    return true;
  size_t offset = aggregation_header_size;
  while (offset + kLengthFieldSize <= size) {
    const size_t length =
        (static_cast<size_t>(data[offset]) << 8) | data[offset + 1];
    offset += kLengthFieldSize;
    if (length > size - offset)
      return false;
    AppendAnnexBStartCode(out);
    out->insert(out->end(), data + offset, data + offset + length);
    offset += length;
  }
  return true;
}

}  // namespace nbr
