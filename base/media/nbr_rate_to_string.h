#ifndef BASE_MEDIA_NBR_RATE_TO_STRING_H_
#define BASE_MEDIA_NBR_RATE_TO_STRING_H_

#include <cstdint>
#include <string>

namespace nbr {

// "inf bps" for either infinity (the largest or smallest int64); whole
// non-zero kilobits as "<n> kbps"; anything else as "<n> bps".
std::string RateToString(int64_t bits_per_second);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_RATE_TO_STRING_H_
