// Feeds mutated entropy-coded data to the palette coding-unit parser and,
// when it succeeds, to the sample fill and the escape pass. Input layout:
// octet 0: block size (bits 0-1: 8, 16, 32, or an unsupported size),
// escape bypass (bit 2), QP delta to decode (bit 3); octet 1: palette
// maximum size (0-64); octet 2: predictor size (bit 7 set counts as 128);
// octet 3: maximum predictor size (0-128); the rest is the coded data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/vexovc1/palette_kernels.h"
#include "codecs/vexovc1/palette_syntax.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace {

void vexovc1_palette_fuzz_quiet_log(void*, int32_t, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  vexovc1::SetLogCallback(&vexovc1_palette_fuzz_quiet_log);
  static const int kLog2[4] = {3, 4, 5, 6};
  auto cu = std::make_unique<vexovc1::PaletteCu>();
  memset(cu.get(), 0, sizeof(*cu));
  cu->log2_size = kLog2[data[0] & 3];
  cu->transquant_bypass = (data[0] >> 2) & 1;
  cu->qp_delta_to_decode = (data[0] >> 3) & 1;
  cu->components = 3;
  cu->palette_max_size = data[1] % 65;
  cu->max_predictor_size = data[3] % 129;
  vexovc1::PalettePredictor predictor;
  predictor.size = data[2];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 128; ++i)
      predictor.entries[c][i] = static_cast<uint8_t>(i * 3 + c);
  // The coded data in a buffer of its own with zeroed padding after it.
  std::vector<uint8_t> coded(data + 4, data + size);
  const uint32_t length = static_cast<uint32_t>(coded.size());
  coded.resize(coded.size() + 8, 0);
  vexovc1::CabacDecoder decoder;
  vexovc1::cabac_init_decoder(&decoder, coded.data(), length);
  vexovc1::ContextStates states;
  memset(&states, 0, sizeof(states));
  if (vexovc1::decode_palette_cu_syntax(&decoder, &states, &predictor,
                                        cu.get()) == 0) {
    const int n = 1 << cu->log2_size;
    std::vector<uint8_t> y(n * n), cb(n * n / 4), cr(n * n / 4);
    uint8_t* const planes[3] = {y.data(), cb.data(), cr.data()};
    const int32_t strides[3] = {n, n / 2, n / 2};
    const uint8_t* const entries[3] = {cu->palette, cu->palette + 128,
                                       cu->palette + 256};
    if (n == 8)
      vexovc1::palette_fill_8(planes, strides, cu->index_map, entries,
                              cu->transpose);
    else if (n == 16)
      vexovc1::palette_fill_16(planes, strides, cu->index_map, entries,
                               cu->transpose);
    else
      vexovc1::palette_fill_32(planes, strides, cu->index_map, entries,
                               cu->transpose);
    const int32_t qp[3] = {data[1] % 52, data[2] % 52, data[3] % 52};
    vexovc1::decode_palette_escapes(&decoder, cu.get(), qp, planes, strides);
    vexovc1::PalettePredictor next;
    vexovc1::palette_update_predictor(cu.get(), &predictor, &next);
  }
  vexovc1::SetLogCallback(nullptr);
  return 0;
}
