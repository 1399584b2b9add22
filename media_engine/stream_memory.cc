#include "media_engine/stream_memory.h"

#include <string.h>

#include <memory>

namespace nbr {

std::unique_ptr<StreamMemory> StreamMemory::FromAnnexB(const uint8_t* data,
                                                       size_t size) {
  auto memory = std::make_unique<StreamMemory>(size);
  if (size != 0 && (memory->data() == nullptr || !memory->append(data, size)))
    return nullptr;
  // Start positions of NAL units: the octet after each 00 00 01.
  // memchr finds the candidate octets 01 quickly in long slices.
  std::vector<size_t> starts;
  size_t i = 2;
  while (i < size) {
    const void* hit = memchr(data + i, 1, size - i);
    if (hit == nullptr)
      break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (data[i - 1] == 0 && data[i - 2] == 0) {
      starts.push_back(i + 1);
      i += 3;
    } else {
      ++i;
    }
  }
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
    // A four-octet start code leaves a zero before the next three.
    if (k + 1 < starts.size() && end > starts[k] && data[end - 1] == 0)
      --end;
    if (end > starts[k])
      memory->fragments_.emplace_back(starts[k], end - starts[k]);
  }
  return memory;
}

}  // namespace nbr
