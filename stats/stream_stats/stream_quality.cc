#include "stats/stream_stats/stream_quality.h"

#include <cmath>

namespace vexo {

int32_t PublishQualityLevel(int64_t value) {
  if (value < 0)
    return 0;
  if (value <= 200)
    return 1;
  if (value <= 800)
    return 2;
  if (value <= 1500)
    return 3;
  if (value <= 2500)
    return 4;
  return 5;
}

int32_t SubscribeQualityLevel(double ratio) {
  if (std::isnan(ratio))
    return 5;
  if (ratio < 0)
    return 0;
  if (ratio <= 0.01)
    return 1;
  if (ratio <= 0.1)
    return 2;
  if (ratio <= 0.2)
    return 3;
  if (ratio <= 0.3)
    return 4;
  return 5;
}

}  // namespace vexo
