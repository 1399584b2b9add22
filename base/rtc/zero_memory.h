#ifndef BASE_RTC_ZERO_MEMORY_H_
#define BASE_RTC_ZERO_MEMORY_H_

#include <stddef.h>

namespace rtc {

// Sets `len` octets to zero in a way the compiler cannot remove, even when
// the buffer is not read afterwards. For buffers that held passwords or keys.
void ExplicitZeroMemory(void* ptr, size_t len);

}  // namespace rtc

#endif  // BASE_RTC_ZERO_MEMORY_H_
