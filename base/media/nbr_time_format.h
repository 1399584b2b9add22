#ifndef BASE_MEDIA_NBR_TIME_FORMAT_H_
#define BASE_MEDIA_NBR_TIME_FORMAT_H_

#include <cstdint>
#include <string>

namespace nbr {

// The current local date and time, "2024-03-05 07:08:09.012".
std::string FormatLocalDateTime();
// "inf bps", "300 kbps" (non-zero multiples of 1000) or "1500 bps".
std::string FormatBitrate(int64_t bps);
// Microseconds as "1500 us", "20 ms", "3 s", "-inf ms" or "+inf ms".
std::string FormatDuration(int64_t us);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_TIME_FORMAT_H_
