// The protection parameters a resilience strategy hands to the FEC generator
// of one stream (audio, video key frames, video delta frames).
#ifndef MEDIA_ENGINE_NET_FEC_PROTECTION_PARAMS_H_
#define MEDIA_ENGINE_NET_FEC_PROTECTION_PARAMS_H_

#include <cstdint>

namespace nbr {

// Six 32-bit values. The rate counts FEC packets per media packet in units of
// 1/255 as the strategies compute it (255 = one FEC packet per media packet).
// All zero means no protection; the strategies start there.
struct FecProtectionParams {
  int32_t rate = 0;
  int32_t second_rate = 0;
  int32_t third_value = 0;
  int32_t frame_threshold = 0;
  // Octet 0: groups whose k + m estimate is below 10, octet 1: 10..19,
  // octet 2: 20 and more.
  int32_t packed_min_fec_counts = 0;
  int32_t rate_cap = 0;

  bool operator==(const FecProtectionParams& other) const {
    return rate == other.rate && second_rate == other.second_rate &&
           third_value == other.third_value &&
           frame_threshold == other.frame_threshold &&
           packed_min_fec_counts == other.packed_min_fec_counts &&
           rate_cap == other.rate_cap;
  }
  bool operator!=(const FecProtectionParams& other) const {
    return !(*this == other);
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_FEC_PROTECTION_PARAMS_H_
