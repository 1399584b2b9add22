// NAL unit scanning and RBSP escaping over arbitrary input: every unit lies
// inside the input, and escaping then unescaping gives the input back.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_nalu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  for (const nbr::NaluIndex& index :
       nbr::FindNaluIndices(input.data(), input.size())) {
    if (index.payload_start_offset + index.payload_size > size)
      __builtin_trap();
  }
  nbr::ParseRbsp(input.data(), input.size());
  nbr::NBRCpuMemory escaped(size * 2 + 1);
  nbr::WriteRbsp(input.data(), input.size(), &escaped);
  if (nbr::ParseRbsp(escaped.data(), escaped.size()) != input)
    __builtin_trap();
  return 0;
}
