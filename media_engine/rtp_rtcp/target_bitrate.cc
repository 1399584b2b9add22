#include "media_engine/rtp_rtcp/target_bitrate.h"

#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

void TargetBitrate::AddTargetBitrate(uint8_t spatial_layer,
                                     uint8_t temporal_layer,
                                     uint32_t target_bitrate_kbps) {
  bitrates_.emplace_back(spatial_layer & 0x0F, temporal_layer & 0x0F,
                         target_bitrate_kbps & 0xFFFFFF);
}

void TargetBitrate::Parse(const uint8_t* block, uint16_t block_length) {
  bitrates_.clear();
  const uint8_t* item = block + 4;
  for (uint16_t i = 0; i < block_length; ++i) {
    bitrates_.emplace_back(item[0] >> 4, item[0] & 0x0F, ReadBe24(item + 1));
    item += 4;
  }
}

void TargetBitrate::Create(uint8_t* buffer) const {
  buffer[0] = kBlockType;
  buffer[1] = 0;
  WriteBe16(&buffer[2], static_cast<uint16_t>(bitrates_.size()));
  uint8_t* item = buffer + 4;
  for (const BitrateItem& bitrate : bitrates_) {
    item[0] = static_cast<uint8_t>((bitrate.spatial_layer << 4) |
                                   bitrate.temporal_layer);
    WriteBe24(item + 1, bitrate.target_bitrate_kbps);
    item += 4;
  }
}

}  // namespace nbr
