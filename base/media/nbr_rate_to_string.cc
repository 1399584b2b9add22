#include "base/media/nbr_rate_to_string.h"

#include <limits>

namespace nbr {

std::string RateToString(int64_t bits_per_second) {
  if (bits_per_second == std::numeric_limits<int64_t>::max() ||
      bits_per_second == std::numeric_limits<int64_t>::min())
    return "inf bps";
  if (bits_per_second != 0 && bits_per_second % 1000 == 0)
    return std::to_string(bits_per_second / 1000) + " kbps";
  return std::to_string(bits_per_second) + " bps";
}

}  // namespace nbr
