// Target bitrate block (type 42) of an extended report: per spatial and
// temporal layer, a 24-bit bitrate in kbps.
#ifndef MEDIA_ENGINE_RTP_RTCP_TARGET_BITRATE_H_
#define MEDIA_ENGINE_RTP_RTCP_TARGET_BITRATE_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nbr {

class TargetBitrate {
 public:
  struct BitrateItem {
    BitrateItem() = default;
    BitrateItem(uint8_t spatial, uint8_t temporal, uint32_t kbps)
        : spatial_layer(spatial),
          temporal_layer(temporal),
          target_bitrate_kbps(kbps) {}
    uint8_t spatial_layer = 0;
    uint8_t temporal_layer = 0;
    uint32_t target_bitrate_kbps = 0;
  };
  static constexpr uint8_t kBlockType = 42;

  void AddTargetBitrate(uint8_t spatial_layer,
                        uint8_t temporal_layer,
                        uint32_t target_bitrate_kbps);
  const std::vector<BitrateItem>& GetTargetBitrates() const {
    return bitrates_;
  }
  // `block` points at the block header; the caller checked its extent.
  void Parse(const uint8_t* block, uint16_t block_length);
  size_t BlockLength() const { return 4 + 4 * bitrates_.size(); }
  void Create(uint8_t* buffer) const;

 private:
  std::vector<BitrateItem> bitrates_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_TARGET_BITRATE_H_
