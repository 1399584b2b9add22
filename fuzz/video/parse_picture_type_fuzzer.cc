// Picture types of arbitrary encoded video: the first octet picks the codec
// flag, the rest is the bitstream.
#include <stddef.h>
#include <stdint.h>

#include "video/parse_picture_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int32_t type = nbr::ParsePictureType(data[0] & 1, data + 1, size - 1);
  if (type < 0 || type > 3)
    __builtin_trap();
  return 0;
}
