// Picture types of arbitrary encoded video: the first octet picks the codec
// type, the rest is the frame, with or without a fragment list of its own.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video/parse_picture_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t codec = data[0] & 7;
  const std::vector<uint8_t> input(data + 1, data + size);
  nbr::StreamMemory memory(input.size());
  if (!input.empty())
    memory.append(input.data(), input.size());
  // Bit 3 asks for a fragment list read from the first octets.
  if ((data[0] & 8) != 0 && input.size() >= 2)
    memory.add_fragment(input[0], input[1]);
  const int32_t type = nbr::ParsePictureType(codec, &memory);
  if (type < 0 || type > 2)
    __builtin_trap();
  return 0;
}
