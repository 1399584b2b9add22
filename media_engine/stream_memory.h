// StreamMemory: the CPU memory block of an encoded video frame with the list
// of its NAL units, each (offset, length) starting at the NAL unit header
// (no start code).
#ifndef MEDIA_ENGINE_STREAM_MEMORY_H_
#define MEDIA_ENGINE_STREAM_MEMORY_H_

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "media_engine/nbr_memory.h"

namespace nbr {

class StreamMemory : public NBRCpuMemory {
 public:
  using Fragment = std::pair<size_t, size_t>;  // offset, length

  explicit StreamMemory(uint64_t capacity) : NBRCpuMemory(capacity) {}

  std::vector<Fragment>& fragments() { return fragments_; }
  const std::vector<Fragment>& fragments() const { return fragments_; }

  // Copies an Annex B byte stream and lists its NAL units (start codes of
  // three or four octets are left out). Null when allocation fails.
  static std::unique_ptr<StreamMemory> FromAnnexB(const uint8_t* data,
                                                  size_t size);

 private:
  std::vector<Fragment> fragments_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_STREAM_MEMORY_H_
