// Octet-level helpers for Annex B H.264 and VexoVC1 streams: finding the NAL
// units of a buffer, removing emulation-prevention octets (giving the RBSP)
// and writing an RBSP back with emulation prevention. Stateless; any thread.
#ifndef MEDIA_ENGINE_VIDEO_NBR_NALU_H_
#define MEDIA_ENGINE_VIDEO_NBR_NALU_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nbr {

class NBRCpuMemory;

// One NAL unit found by FindNaluIndices.
struct NaluIndex {
  // Offset of the start code (of its leading zero for a 4-octet code).
  uint64_t start_offset = 0;
  // Offset of the first octet after 00 00 01.
  uint64_t payload_start_offset = 0;
  // Octets up to the next unit's start_offset or to the end of the buffer.
  uint64_t payload_size = 0;
};

// The NAL units of an Annex B buffer in buffer order. Octets in front of the
// first start code belong to no unit; a start code whose 01 is the last
// octet of the buffer is not found.
std::vector<NaluIndex> FindNaluIndices(const uint8_t* data, size_t size);

// The payload with every 00 00 03 turned into 00 00.
std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t size);

// Appends the octets to `output` with emulation prevention (03 in front of
// any octet 0..3 that follows two zeros). A failed append is logged; after a
// failed 03 the function stops, after a failed data octet it goes on.
void WriteRbsp(const uint8_t* data, size_t size, NBRCpuMemory* output);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_NALU_H_
