// Feeds mutated streams to the VexoVC1 decoder. Input layout: octet 0 picks
// the variant (bit 0), error resync (bit 1), dropping (bits 2-3), two
// wavefront workers (bit 4), which decode wavefront slices row by row, and
// three frame contexts decoding pictures in parallel (bit 5); octets
// 1-2 give the packet size (big-endian, 0 = everything at once); the rest is
// the Annex B stream, handed over packet by packet and then flushed.
//
// The custom mutator edits parameter-set fields at and just outside their
// ranges (vexovc1_ps_mutator.h) three times in four, where random bytes
// rarely get past the parameter sets; otherwise, or when the input has no
// parameter set, libFuzzer's own mutations apply.
#include <cstddef>
#include <cstdint>

#include "codecs/vexovc1/vexovc1_decoder.h"
#include "fuzz/codecs/vexovc1/vexovc1_ps_mutator.h"

// Present when linked with libFuzzer; the corpus replay never mutates.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size)
    __attribute__((weak));

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data,
                                          size_t size,
                                          size_t max_size,
                                          unsigned int seed) {
  if (seed % 4 != 0) {
    size_t mutated =
        vexovc1_fuzz::MutateParameterSets(data, size, max_size, seed);
    if (mutated)
      return mutated;
  }
  return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, max_size) : size;
}

namespace {

void vexovc1_fuzz_quiet_log(void*, int32_t, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3)
    return 0;
  vexovc1::SetLogCallback(&vexovc1_fuzz_quiet_log);
  const int variant = data[0] & 1;
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  vexovc1_param_set_resync(param, (data[0] >> 1) & 1);
  if ((data[0] >> 4) & 1)
    vexovc1_param_set_wpp(param, 1, 2);
  vexovc1_param_set_frame_parallel(param, (data[0] >> 5) & 1, 3);
  DEC_CONTEXT* decoder =
      variant ? vexovc1s_dec_open(param) : vexovc1_dec_open(param);
  vexovc1_param_free(param);
  if (!decoder)
    return 0;
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  const int drop_non_ref = (data[0] >> 2) & 1;
  const float drop_ratio = ((data[0] >> 3) & 1) ? 0.5f : 0.0f;
  size_t chunk = (static_cast<size_t>(data[1]) << 8) | data[2];
  data += 3;
  size -= 3;
  if (chunk == 0 || chunk > size)
    chunk = size;
  int64_t pts = 0;
  for (size_t offset = 0; offset < size; offset += chunk) {
    size_t n = size - offset < chunk ? size - offset : chunk;
    vexovc1_packet_set(packet, data + offset, static_cast<int32_t>(n),
                       drop_non_ref, pts, pts, drop_ratio);
    vexovc1_dec_decode(decoder, packet, frame);
    ++pts;
  }
  vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
  for (int i = 0; i < 40; ++i) {
    if (vexovc1_dec_decode(decoder, packet, frame) != 0 || !frame->ready)
      break;
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
  vexovc1::SetLogCallback(nullptr);
  return 0;
}
