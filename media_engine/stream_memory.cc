#include "media_engine/stream_memory.h"

#include <memory>

namespace nbr {

std::unique_ptr<StreamMemory> StreamMemory::FromAnnexB(const uint8_t* data,
                                                       size_t size) {
  auto memory = std::make_unique<StreamMemory>(size);
  if (size != 0 && (memory->data() == nullptr || !memory->append(data, size)))
    return nullptr;
  // Start positions of NAL units: the octet after each 00 00 01.
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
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
